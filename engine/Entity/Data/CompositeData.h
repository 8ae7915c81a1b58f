#pragma once
// The composites of one entity in run order, the ones removed since the last
// removal processing, and the switch that stops them from running; and the
// data system that runs them every tick and drives their lifecycle from the
// entity messages.

#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/Data.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vl::game
{
	class SceneContext;
}

namespace vl::ecs
{
	class EntityState;
	class MessageRegistrationContext;

	class CompositeData final : public Data<CompositeData>
	{
	public:
		using Pair = std::pair<std::uint32_t, sys::SharedPtr<BaseComposite>>;
		using Pairs = sys::Vector<Pair, std::uint8_t>;

		// Holds no pointer into itself: data pools move their records as bytes.
		using IsTriviallyRelocatable = std::true_type;

		CompositeData() = default;
		// Clones of the source's composites under the same ids; the remove list is not copied.
		CompositeData(const CompositeData& other);
		CompositeData(CompositeData&&) noexcept = default;
		// Keeps the composites both records have (taking the source's
		// values) and follows the source's set of ids.
		CompositeData& operator=(const CompositeData& other);
		CompositeData& operator=(CompositeData&&) noexcept = default;

		static DataDeclaration GenerateDeclaration();
		static const DataDeclaration::Entries& GetBaseEntries();

		// A composite without id gets one generated from its name.
		BaseComposite& AddComposite(sys::SharedPtr<BaseComposite> composite);
		BaseComposite& AddCompositeAt(sys::SharedPtr<BaseComposite> composite, std::uint8_t position);
		// A started composite is asked to go and waits for its removal
		// callbacks in the remove list; one that never started goes at once.
		void RemoveComposite(std::uint32_t uid);
		void ProcessRemoval();
		void ClearRemoveComposites() { m_vRemoveComposites.Clear(); }

		BaseComposite* GetComposite(std::uint32_t uid) const noexcept;
		bool HasComposite(std::uint32_t uid) const noexcept { return GetComposite(uid) != nullptr; }
		sys::ArrayView<const Pair, std::uint8_t> GetComposites() const noexcept { return m_vComposites; }
		sys::ArrayView<const Pair, std::uint8_t> GetRemoveComposites() const noexcept { return m_vRemoveComposites; }
		sys::Generator<BaseComposite*> GetActiveComposites() const;
		bool IsFirstComposite(std::uint32_t uid) const noexcept;
		bool IsLastComposite(std::uint32_t uid) const noexcept;
		void SetCompositeOrder(std::uint32_t uid, std::uint8_t position);
		std::uint8_t MoveCompositeOrder(std::uint32_t uid, std::int8_t offset);
		bool CanTick() const noexcept { return m_canTick; }
		void SetCanTick(bool canTick) noexcept { m_canTick = canTick; }

		// One tick of the entity's composites: each runs (when the record
		// may tick), then the removals are processed.
		void RunStep(float timeStep);

	private:
		std::uint8_t FindPosition(std::uint32_t uid) const noexcept;

		Pairs m_vComposites;
		Pairs m_vRemoveComposites;
		bool m_canTick = true;
	};

	class CompositeDataSystem final : public DataSystem<CompositeData, CompositeDataSystem>
	{
	public:
		// Takes the entity state of the context's scene world, where a scene runs.
		explicit CompositeDataSystem(const game::SceneContext& context) noexcept;

		// The state whose handles the composites get as their owners.
		void SetEntityState(const EntityState& state) noexcept { m_pState = &state; }

		// Starts a composite added to a live entity.
		void InitComposite(const Entity& entity, BaseComposite& composite, std::uint8_t constructorIndex);

		void OnRegisterMessages(MessageRegistrationContext& context);
		void OnUpdate(Entity&, CompositeData& record, float timeStep) { record.RunStep(timeStep); }

	private:
		EntityHandle HandleOf(const Entity& entity) const;
		static CompositeData& recordOf(const Entity& entity);

		void OnPreCreate(const Entity& entity);
		void OnCreate(const Entity& entity);
		void OnPostCreate(const Entity& entity);
		void OnEnable(const Entity& entity);
		void OnDisable(const Entity& entity);
		void OnRequestRemove(const Entity& entity);
		void OnBeginRemove(const Entity& entity);
		void OnRemove(const Entity& entity);
		void OnPostRemove(const Entity& entity);

		const game::SceneContext* m_pContext;
		const EntityState* m_pState = nullptr;
	};
}
