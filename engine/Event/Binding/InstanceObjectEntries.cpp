#include "engine/Event/Binding/InstanceObjectEntries.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "sdk/System/Format.h"

namespace vl::event::impl
{
	bool instanceCallCanAdd(const InstanceObjectCallDescription& call, const InstanceObject& object, Visibility visibility, const UnitContext& unit)
	{
		if (!call.intercom && object.IsStatic())
			return false;
		return unit.CanAdd(call.isConst, call.intercom, object.GetInstance(), visibility, call.intercom && !call.isPrivate);
	}

	void instanceCallCheckIsValidAt(const InstanceObjectCallDescription& call, const InstanceObject& object, const RuntimeInstance* runtimeInstance,
		const RuntimeBaseObject* runtime, Visibility visibility, sys::WStringView kindName, ValidityContext& context)
	{
		const bool isStatic = runtime ? runtime->IsStatic() : object.IsStatic();
		if (call.intercom || !isStatic)
		{
			// Without a linked class there is nothing to check the access against yet.
			if (runtimeInstance)
				context.CheckInstanceAccess(call.isConst, call.intercom, *runtimeInstance, visibility, call.intercom && !call.isPrivate);
			return;
		}
		const sys::WStringView name = runtime ? runtime->GetObjectName() : object.GetName();
		context.ReportInvalidCommand(sys::format(u"{} '{}' cannot use instance-entry. Conver to class-call instead.", kindName, name));
	}

	std::u16string instanceCallDisplayName(const InstanceObjectCallDescription& call, const InstanceObject& object)
	{
		if (call.intercom)
			return sys::format(object.IsStatic() ? u"{}: {} (Static)" : u"{}: {} (Class)", call.prefix, object.GetName());
		return sys::format(u"{}: {}", call.prefix, object.GetName());
	}

	Declaration::Attributes makeInstanceCallAttributes(const InstanceObjectCallDescription& call, const InstanceObject& object,
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes)
	{
		Declaration::Attributes result;
		if (call.intercom && !object.IsStatic())
		{
			// The target instance, defaulting to the owner's own object.
			const core::TypeId owner = object.GetInstance().GetOwnerTypeId();
			result.EmplaceBack(u"instance", core::BaseAttributeEntry::TypeParam(core::Variable::FromObject(core::ObjectRegistry::CreateSelfObject(owner.GetSpecificType()))),
				false, false, false);
		}
		for (const AttributeDeclaration& attribute : attributes)
			result.EmplaceBack(attribute);
		return result;
	}
}
