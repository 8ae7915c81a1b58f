#include "engine/Event/Runtime/RuntimeVariable.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	void RuntimeVariable::CopyToSlot(void* slot, core::ConstVariableView value) const
	{
		if (!GetTypeId().IsCompatibleWith(value.GetTypeId()))
			throw VLRuntimeError(sys::format("Value of another type assigned to script variable '{}'.", sys::toUtf8(GetObjectName())));
		value.SetToPointer(slot);
	}
}
