#pragma once
// Log contexts of the script language: which script asset, class member,
// node or script object a log line is about. They add no text to the line;
// the log's listeners (the editor's console) read them. And the log call
// that appends the current script stack trace to a message.

#include "engine/Asset2/Asset.h"
#include "engine/Math/Vector2.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class Command;
	class Instance;
	class InstanceObject;
	class RuntimeInstance;
	class UnitContext;
	struct StackTraceLine;

	class EventLogContext : public sys::LogContextObject<EventLogContext>
	{
	public:
		// What the line is about inside the class.
		enum UnitKind : std::uint8_t
		{
			InstanceUnit = 0,
			StaticUnit = 1,
			MethodUnit = 2,
			MacroUnit = 3,
		};

		// The class's asset; a class without owner type counts as static.
		explicit EventLogContext(const event::Instance& instance);
		explicit EventLogContext(const RuntimeInstance& instance);
		// The unit's class, member and kind, and the node.
		EventLogContext(const UnitContext& unit, std::int32_t nodeUID);
		// The same with the command's node and position; null: no node.
		EventLogContext(const UnitContext& unit, const Command* command);
		EventLogContext(const UnitContext& unit, math::Vector2<int> position);
		explicit EventLogContext(const StackTraceLine& line);

		// Always empty: stack-trace lines get no context of their own.
		static sys::LogContext TryCreate(const StackTraceLine& line) noexcept;

		const asset2::AssetIdentity& GetAsset() const noexcept { return m_asset; }
		std::uint8_t GetUnitKind() const noexcept { return m_unitKind; }
		sys::WStringView GetMemberName() const noexcept { return m_memberName; }
		std::int32_t GetNodeUID() const noexcept { return m_nodeUID; }
		math::Vector2<int> GetPosition() const noexcept { return m_position; }

	private:
		explicit EventLogContext(const asset2::BaseAsset& asset);
		void SetUnit(const UnitContext& unit);

		asset2::AssetIdentity m_asset;
		std::uint8_t m_unitKind = InstanceUnit;
		std::u16string m_memberName;
		std::int32_t m_nodeUID = -1;
		math::Vector2<int> m_position{0, 0};
	};

	class EventObjectLogContext : public sys::LogContextObject<EventObjectLogContext>
	{
	public:
		explicit EventObjectLogContext(const InstanceObject& object);

		const asset2::AssetIdentity& GetAsset() const noexcept { return m_asset; }
		std::uint8_t GetObjectType() const noexcept { return m_objectType; }
		sys::WStringView GetObjectName() const noexcept { return m_objectName; }

	private:
		asset2::AssetIdentity m_asset;
		std::uint8_t m_objectType;
		std::u16string m_objectName;
	};

	// One line with an empty module name and no context at the level (0
	// plain, 1 info, 2 warning, any other error): the message and two line
	// breaks unless it is empty, then the current script stack trace.
	void logWithStackTrace(sys::WStringView message, std::uint8_t level);
}
