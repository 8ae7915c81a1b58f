#include "engine/Core/AttributeFunctions.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::core::impl
{
	void throwAttributeTypeMismatch(TypeId attribute, TypeId value)
	{
		throw VLRuntimeError(sys::format("Cannot store a value of type {} in an attribute of type {}.", value.ToString(), attribute.ToString()));
	}
}
