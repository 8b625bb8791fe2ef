#pragma once
// Modules inside containers on the search roots: MDL archives (".mdr") and MDLE files.

#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <string>

namespace mdlrt::lang {

// "::a::b::m" is the member "a/b/m.mdl" of "<root>/a.mdr" (the archive of package "a") or of
// "<root>/a.b.mdr" (package "a::b"), for each search root in order; the module's file name
// reads "<archive>:a/b/m.mdl".
ModuleLoader::Locator archiveLocator(const ModuleLoader& loader);

// The archive locator and, asked before the search roots, the refusal of a module that a root's
// archive duplicates: an archive beside a folder or module of its package, or beside an archive
// of a package inside its own, is used by no one, nor is what duplicates it.
void addArchiveLocators(ModuleLoader& loader);

// "::x::y::f.mdle" is the MDLE file "/x/y/f.mdle", else "<root>/x/y/f.mdle"; its module is
// the member "main.mdl" ("<file>:main.mdl").
ModuleLoader::Locator mdleLocator(const ModuleLoader& loader);

// The MDL name of an MDLE file path ("/x/y/f.mdle" -> "::x::y::f.mdle", relative paths taken
// from the current folder); empty when the path does not name an ".mdle" file.
std::string mdleModuleName(const std::string& path);

} // namespace mdlrt::lang
