// The one source of the targets that hold the shared precompiled headers
// (vornik_share_precompiled_headers in VornikBuild.cmake): the headers are built with it.
