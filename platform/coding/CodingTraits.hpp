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

// Whether T is Template<...> for some arguments.
template <class T, template <class...> class Template>
struct IsInstanceOf : std::false_type {};
template <template <class...> class Template, class... Arguments>
struct IsInstanceOf<Template<Arguments...>, Template> : std::true_type {};

template <class T>
using IsOptional = IsInstanceOf<T, std::optional>;
template <class T>
using IsVector = IsInstanceOf<T, std::vector>;
template <class T>
using IsMap = IsInstanceOf<T, std::map>;
template <class T>
using IsSharedPtr = IsInstanceOf<T, std::shared_ptr>;

// Apart: OpenRawValue's parameter is constrained.
template <class T>
struct IsOpenRawValue : std::false_type {};
template <class E>
struct IsOpenRawValue<OpenRawValue<E>> : std::true_type {};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <class>
inline constexpr bool alwaysFalse = false;

}  // namespace platform::coding::detail
