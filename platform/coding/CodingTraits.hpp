#pragma once

#include "platform/coding/OpenRawValue.hpp"

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

// Type tests shared by the decoder, the encoder and descriptions.
namespace platform::coding::detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsOpenRawValue : std::false_type {};
template <class E>
struct IsOpenRawValue<OpenRawValue<E>> : std::true_type {};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <class>
inline constexpr bool alwaysFalse = false;

}  // namespace platform::coding::detail
