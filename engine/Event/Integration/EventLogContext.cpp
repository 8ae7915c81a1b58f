#include "engine/Event/Integration/EventLogContext.h"

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/StringConversion.h"

#include <string>

namespace vl::event
{
	namespace
	{
		std::uint8_t ownerUnitKind(core::SpecificType owner) noexcept
		{
			return owner.GetId() == core::NO_SPECIFIC_TYPE ? EventLogContext::StaticUnit : EventLogContext::InstanceUnit;
		}
	}

	EventLogContext::EventLogContext(const asset2::BaseAsset& asset) : m_asset(asset.MakeIdentity()) {}

	EventLogContext::EventLogContext(const event::Instance& instance) : EventLogContext(instance.GetAsset())
	{
		m_unitKind = ownerUnitKind(instance.GetOwnerType());
	}

	EventLogContext::EventLogContext(const RuntimeInstance& instance)
	{
		m_asset.uid = instance.GetAssetUID();
		if (const StaticSectionID* section = instance.GetSectionID())
			m_asset.block = section->GetName().ToString();
		m_unitKind = ownerUnitKind(instance.GetOwnerType());
	}

	EventLogContext::EventLogContext(const UnitContext& unit, std::int32_t nodeUID) : EventLogContext(unit.GetInstance().GetAsset())
	{
		SetUnit(unit);
		m_nodeUID = nodeUID;
	}

	EventLogContext::EventLogContext(const UnitContext& unit, const Command* command) : EventLogContext(unit.GetInstance().GetAsset())
	{
		SetUnit(unit);
		if (command)
		{
			m_nodeUID = static_cast<std::int32_t>(command->GetUID());
			m_position = command->GetPosition();
		}
	}

	EventLogContext::EventLogContext(const UnitContext& unit, math::Vector2<int> position) : EventLogContext(unit.GetInstance().GetAsset())
	{
		SetUnit(unit);
		m_position = position;
	}

	EventLogContext::EventLogContext(const StackTraceLine& line) : m_unitKind(line.isStatic ? StaticUnit : InstanceUnit)
	{
		m_asset.uid = line.assetUID;
		m_asset.block = line.blockName.ToString();
		m_nodeUID = static_cast<std::int32_t>(line.sourceUID);
	}

	void EventLogContext::SetUnit(const UnitContext& unit)
	{
		if (unit.IsMethod() || unit.IsMacro())
		{
			m_unitKind = unit.IsMethod() ? MethodUnit : MacroUnit;
			m_memberName = unit.GetMethodNameSafe().ToString();
		}
		else
			m_unitKind = unit.IsStatic() ? StaticUnit : InstanceUnit;
	}

	sys::LogContext EventLogContext::TryCreate(const StackTraceLine&) noexcept { return {}; }

	EventObjectLogContext::EventObjectLogContext(const InstanceObject& object)
		: m_asset(object.GetInstance().GetAsset().MakeIdentity()),
		  m_objectType(static_cast<std::uint8_t>(object.GetObjectType())),
		  m_objectName(object.GetName().ToString())
	{
	}

	void logWithStackTrace(sys::WStringView message, std::uint8_t level)
	{
		std::string text = sys::toUtf8(message);
		if (!text.empty())
			text += "\n\n";
		g_interpreter.AppendFullStackTrace(text);
		const sys::LogType type = level == 0 ? sys::LogType::None
								  : level == 1 ? sys::LogType::Info
								  : level == 2 ? sys::LogType::Warning
											   : sys::LogType::Error;
		sys::BaseModuleLog::Log({}, "", type, text);
	}
}
