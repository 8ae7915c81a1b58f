#include "engine/Event/VariableBindEntry.h"

#include "sdk/System/Exception.h"

namespace vl::event::impl
{
	void throwNoOwner(sys::WStringView node)
	{
		throw VLRuntimeError(sys::format("Node '{}' found no object to work on.", sys::toUtf8(node)));
	}

	core::ConstVariableView bindSetterValue(sys::WStringView node, sys::WStringView attribute, core::ConstVariableView defaultValue,
		sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs)
	{
		const core::ConstVariableView value = inputs.Size() != 0 ? inputs[0] : defaultValue;
		if (!defaultValue.GetTypeId().IsCompatibleWith(value.GetTypeId()))
			throw VLRuntimeError(sys::format("Input '{}' of node '{}' got a value of another type.", sys::toUtf8(attribute), sys::toUtf8(node)));
		return value;
	}
}
