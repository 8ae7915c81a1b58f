#pragma once
// The base of every composite: a polymorphic, counted behaviour object on an
// entity with a lifecycle of its own (init, start, run, remove, end). The
// non-virtual steps guard the private hooks, so a hook runs only when its
// step applies.

#include "engine/Entity/Runtime/EntityHandle.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class CompositeDeclaration;
	class CompositeReference;
	class Entity;

	class BaseComposite
	{
	public:
		static constexpr std::uint32_t INVALID_UID = 0xFFFFFFFF;

		virtual ~BaseComposite();

		virtual const CompositeDeclaration& GetDeclaration() const = 0;

		void AddRef() const noexcept { ++m_refCount; }
		// Deletes the composite when the last share goes.
		void Release() const noexcept;
		std::uint16_t NumRefs() const noexcept { return m_refCount; }

		void Init(EntityHandle owner, const game::SceneContext& context, std::uint8_t constructorIndex);
		void PrepareStart() { OnPrepareStart(); }
		void TryStart();
		void Run(float timeStep);
		void RequestRemove();
		void BeginRemove();
		void Remove() { OnRemove(); }
		// Scripts see the composite as gone from here on.
		void End();
		sys::SharedPtr<BaseComposite> Clone() const { return OnClone(); }

		void SetEnabled(bool enabled);
		// Self-enabled and the owner entity is active.
		bool IsEnabled() const;
		bool IsSelfEnabled() const noexcept { return m_selfEnabled; }
		bool IsStarted() const noexcept { return m_started; }
		void NotifyOwnerActiveChange(bool) {}

		std::uint32_t GetUID() const noexcept { return m_uid; }
		void SetUID(std::uint32_t uid) noexcept { m_uid = uid; }
		sys::WStringView GetName() const noexcept { return m_name; }
		void SetName(std::u16string name) noexcept { m_name = std::move(name); }
		// The owner handle must resolve.
		Entity& GetOwner() const { return *m_owner.Get(); }
		int GetOwnerUID() const noexcept { return m_owner.GetUID(); }
		const EntityHandle& GetOwnerHandle() const noexcept { return m_owner; }
		const CompositeReference& GetReference() const noexcept { return *m_pReference; }
		const CompositeReference* TryGetReference() const noexcept { return m_pReference.Get(); }
		std::uint16_t GetSubType() const { return QuerySubType(); }

	protected:
		BaseComposite() noexcept;
		// The copy shares the source's reference until Init binds its own;
		// its count starts at 0.
		BaseComposite(const BaseComposite& other) noexcept;
		BaseComposite& operator=(const BaseComposite& other) noexcept;

		// Asks the owner's composite data to remove this composite.
		void Destroy();
		CompositeReference& GetReferenceInternal() const noexcept { return *m_pReference; }

	private:
		template <class>
		friend struct sys::RefCounter;

		virtual sys::SharedPtr<BaseComposite> OnClone() const = 0;
		virtual std::uint16_t QuerySubType() const = 0;
		virtual void OnInit(const game::SceneContext& context, std::uint8_t constructorIndex) = 0;
		virtual void OnPrepareStart() {}
		virtual void OnStart() {}
		virtual void OnRun(float timeStep) = 0;
		virtual void OnBeginRemove() {}
		virtual void OnRequestRemove() {}
		virtual void OnRemove() {}
		virtual void OnEnd() {}

		mutable std::uint16_t m_refCount = 0;
		bool m_selfEnabled = true;
		bool m_started = false;
		std::uint32_t m_uid = INVALID_UID;
		EntityHandle m_owner;
		std::u16string m_name;
		sys::SharedPtr<CompositeReference> m_pReference;
	};
}
