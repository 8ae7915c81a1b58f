#include "engine/Event/Model/ObjectAccess.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		// The cast target's type information: that of the linked class registered for the type.
		const TypeInfoData& castTargetTypeInfo(core::SpecificType type)
		{
			const Instance* instance = nullptr;
			try
			{
				instance = &Registry::GetInstanceByType(type);
			}
			catch (const std::out_of_range&)
			{
				throw VLRuntimeError(sys::format("No script class of owner type {} and sub-type {} to cast to.", static_cast<unsigned>(type.GetId()),
					static_cast<unsigned>(type.GetSubType())));
			}
			const RuntimeInstance* runtime = instance->TryGetRuntime();
			const TypeInfoData* info = runtime ? runtime->GetTypeInfoData() : nullptr;
			if (!info)
				throw VLRuntimeError(sys::format("Script class '{}' cannot be cast to: {}.", sys::toUtf8(instance->GetName()),
					runtime ? "its owner type has no class hierarchy" : "it is not linked"));
			return *info;
		}
	}

	void CastableAccessibleObjectSupplierWrapper::OnGenerateAccess(const ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const
	{
		// Looked up first: a class that cannot be cast to leaves no code behind.
		const TypeInfoData& target = castTargetTypeInfo(type);
		m_supplier.GenerateAccess(context, type, false);
		m_accessor.GenerateAccess(context, m_supplier.CanReturnNull(), false);
		context.Generator().WriteTypeCastOwner(target, throwIfNull);
	}
}
