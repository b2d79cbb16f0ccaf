/*
 * Stores and looks up shared values under their type's plain name. Because that name drops
 * namespaces, each entry also records its exact type and whether it is an object, and both lookups
 * check these before handing the value out. One mutex guards the map.
 */
#include "Talvik/core/Resolver.hpp"
#include "platform/foundation/RunState.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace talvik {

namespace detail {

std::string plainTypeName(std::type_index type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // The demangler allocates its result with malloc; on failure this frees null, which is harmless.
  std::free(demangled);
  // Drop every qualifier before the last "::" that stands outside "<...>".
  int depth = 0;
  std::size_t start = 0;
  // For "talvik::Box<talvik::Item>" the first "::" sets start to 8, the inner one is skipped at
  // depth 1, and "Box<talvik::Item>" remains.
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

void failResolution(std::string_view key, std::string_view problem) {
  std::fprintf(stderr, "Resolver: %.*s \"%.*s\"\n", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(key.size()), key.data());
  // Flushed explicitly, since abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace detail

Resolver& Resolver::shared() { return platform::RunState::ofCurrent<Resolver>(); }

void Resolver::storeEntry(Entry entry) {
  auto name = detail::plainTypeName(entry.type);
  // Declared before the lock's scope so that it outlives the lock: a destructor that calls back
  // into the resolver would otherwise block on the mutex its own thread holds.
  Entry replaced;
  {
    std::lock_guard lock(mutex_);
    auto& slot = dependencies_[std::move(name)];
    replaced = std::exchange(slot, std::move(entry));
  }
  // The replaced value is released outside the lock.
}

Resolver::Entry Resolver::find(const std::type_info& type, bool wantsObject) const {
  auto name = key(type);
  std::lock_guard lock(mutex_);
  auto found = dependencies_.find(name);
  if (found == dependencies_.end()) detail::failResolution(name, "nothing registered for");
  const auto& entry = found->second;
  // Types that differ only in namespace share a key: after a::Config and then b::Config are
  // registered, resolving a::Config finds the other type and ends here.
  if (entry.type != std::type_index(type) || entry.isObject != wantsObject) {
    detail::failResolution(name, "the registered value is not of the requested type for");
  }
  // Returned as a copy, whose shared pointer keeps the value alive if another thread replaces the
  // entry.
  return entry;
}

std::shared_ptr<const void> Resolver::findOptional(const std::type_info& type, bool wantsObject) const {
  auto name = key(type);
  std::lock_guard lock(mutex_);
  auto found = dependencies_.find(name);
  if (found == dependencies_.end()) return nullptr;
  const auto& entry = found->second;
  if (entry.type != std::type_index(type) || entry.isObject != wantsObject) return nullptr;
  return entry.value;
}

}  // namespace talvik
