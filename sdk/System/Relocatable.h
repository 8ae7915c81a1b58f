#pragma once
// Whether a value may be moved as raw bytes (memcpy to a new address and the
// old bytes forgotten). Reflected values are moved that way by the variable
// stack, array views and variables, so every type stored there must be.
//
// True for trivially copyable types and for classes that declare
//     using IsTriviallyRelocatable = std::true_type;
// (which they may only do when they hold no pointer into themselves: a
// libstdc++ std::basic_string, for one, does not qualify).

#include <type_traits>

namespace vl::sys
{
	template <class T, class = void>
	struct IsRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
	{
	};

	template <class T>
	struct IsRelocatable<T, std::void_t<typename T::IsTriviallyRelocatable>>
		: std::bool_constant<std::is_trivially_copyable_v<T> || T::IsTriviallyRelocatable::value>
	{
	};

	template <class T>
	inline constexpr bool isRelocatable = IsRelocatable<std::remove_cv_t<T>>::value;
}
