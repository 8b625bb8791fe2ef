// jemalloc's settings for the program, read at its first allocation in the actions that run
// with it preloaded (AllocatorRelaunch.h; MALLOC_CONF in the environment still overrides
// them).
//
// One arena: by default each thread that allocates gets one of 4 x CPUs arenas, and an
// export's calls are made on the evaluation workers and freed on the main thread, so every
// arena kept partly used pages of its own (10000 materials of 10 nodes: 1630 MiB at the
// peak, 1520 MiB with one arena, same time). The threads' caches stay, so the workers
// rarely meet on the arena's lock.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf = "narenas:1";
}
