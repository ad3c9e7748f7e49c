#pragma once
// Force-included in the WebAssembly build only. The C++ library emscripten
// ships with Debian lacks std::make_unique_for_overwrite (C++20), which the
// renderer uses for its scratch blocks; this is the standard's definition
// for the array form, the only one we call.
#include <cstddef>
#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif
