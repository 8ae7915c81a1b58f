#pragma once
// The part every named member of a script class shares (variables, methods,
// macros, custom triggers, delegates): its name, the class that owns it, its
// visibility, kind and static flag, the link to its compiled form and the
// listeners told about every change (once per change, after it).

#include "engine/Core/Signal.h"
#include "engine/Event/Model/FullScope.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BaseInstanceObjectRegistryEntry;
	class Instance;
	struct MemberEntryFiling;
	// The linked form of a member; owned by the runtime data.
	class RuntimeBaseObject;

	enum class ObjectType : std::uint8_t
	{
		Variable = 0,
		Method = 1,
		Macro = 2,
		CustomTrigger = 3,
		Delegate = 4,
	};

	enum class Visibility : std::uint8_t
	{
		Public = 0,
		Protected = 1,
		Private = 2,
	};

	class InstanceObject
	{
	public:
		// Copies name, class, visibility, kind and static flag; no listeners, no runtime link.
		InstanceObject(const InstanceObject& other);
		// Everything, the listeners and the runtime link included.
		InstanceObject& operator=(const InstanceObject& other);
		// Members are owned through this base (Clone, AddObject).
		virtual ~InstanceObject();

		bool BelongsTo(const Instance& instance) const noexcept { return m_pInstance == &instance; }
		// A copy of the concrete member.
		sys::Pointer<InstanceObject> Clone() const;

		// "{class}::{member}".
		std::u16string GetScope() const;
		// The class's scope block with GetScope.
		FullScopeResult GetFullScope() const;
		FullScope GetInstanceScope() const;
		Instance& GetInstance() noexcept { return *m_pInstance; }
		const Instance& GetInstance() const noexcept { return *m_pInstance; }
		sys::WStringView GetName() const noexcept { return m_strName; }
		ObjectType GetObjectType() const noexcept { return m_type; }
		sys::WStringView GetTypeName() const noexcept;
		Visibility GetVisibility() const noexcept { return m_visibility; }
		bool IsStatic() const noexcept { return m_bStatic; }

		const RuntimeBaseObject& GetRuntime() const noexcept { return *m_pRuntime; }
		const RuntimeBaseObject* TryGetRuntime() const noexcept { return m_pRuntime; }
		bool HasRuntime() const noexcept { return m_pRuntime != nullptr; }

		// Notifies only on a change.
		void SetVisibility(Visibility visibility);
		// Always notifies. Callers keep the class's maps and the registry in
		// step (the class's Rename operations).
		void SetName(std::u16string name);
		// No notification.
		void SetInstance(Instance& instance) noexcept { m_pInstance = &instance; }

		// The listeners; node types bind their refresh to it.
		core::Signal<>& GetDirtySignal() noexcept { return m_onDirty; }
		void BindDirty(core::Action<> action) { m_onDirty.Bind(action); }
		void UnbindDirty(core::Action<> action) noexcept { m_onDirty.Unbind(action); }
		bool IsDirtyBound(core::Action<> action) const noexcept { return m_onDirty.IsConnected(action); }

	protected:
		InstanceObject(std::u16string&& name, Instance& instance, ObjectType type) noexcept;

		// Notifies only on a change.
		void SetStatic(bool isStatic);
		void SetRuntime(const RuntimeBaseObject* runtime) noexcept { m_pRuntime = runtime; }
		// Marks the member's node types dirty, then tells the listeners (they
		// may unbind themselves while they run).
		void NotifyDirty() const;

	private:
		// Tells every member of a renamed class.
		friend class Registry;
		friend struct MemberEntryFiling;

		// The node types the member filed in the registry, in filing order,
		// chained through the entries; the member keeps them alive.
		sys::SharedPtr<BaseInstanceObjectRegistryEntry> m_pFiledEntries;
		BaseInstanceObjectRegistryEntry* m_pLastFiledEntry = nullptr;
		core::Signal<> m_onDirty;
		std::u16string m_strName;
		Instance* m_pInstance;
		Visibility m_visibility = Visibility::Private;
		ObjectType m_type;
		bool m_bStatic = false;
		const RuntimeBaseObject* m_pRuntime = nullptr;
	};
}
