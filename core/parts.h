#pragma once
// Work cut into independent parts, drawn by the calling thread together
// with helper threads that are kept for it (started on first use and
// stopped when the program ends).
#include <type_traits>

namespace vask {

using PartFn = void (*)(void* context, int part);

// Runs fn(context, 0) … fn(context, parts − 1), each exactly once, on the
// calling thread and up to threads − 1 helpers, and returns when all are
// done. Parts are handed out one at a time to whichever thread is free, so
// a helper that is slow to wake costs nothing: the caller takes its parts.
// Where no helper can be had (they are busy with another caller, or none
// could be started), the calling thread runs every part itself. fn must
// not throw.
void RunPartsWith(int parts, int threads, PartFn fn, void* context);

template <typename Part>
void RunParts(int parts, int threads, Part&& part) {
  RunPartsWith(
      parts, threads, [](void* c, int i) { (*static_cast<std::remove_reference_t<Part>*>(c))(i); },
      const_cast<void*>(static_cast<const void*>(&part)));
}

}  // namespace vask
