#pragma once
// Per-scene systems that run over one data type, driven by the scene's
// system manager: every slot of BaseDataSystem calls the hook of the same
// purpose on the concrete system S when S has one.

#include "engine/Entity/Runtime/EntityPool.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

namespace vl::ecs
{
	class Entity;
	class MessageRegistrationContext;

	// An entity whose parent changed and its new parent (null for a root).
	struct ParentPair
	{
		Entity* entity;
		Entity* parent;
	};

	class BaseDataSystem
	{
	public:
		using EntityView = sys::ArrayView<Entity* const, std::uint32_t>;
		using ParentView = sys::ArrayView<const ParentPair, std::uint32_t>;

		BaseDataSystem(const BaseDataSystem&) noexcept = default;
		BaseDataSystem& operator=(const BaseDataSystem&) noexcept = default;
		virtual ~BaseDataSystem() = default;

		virtual std::uint8_t GetDataType() const = 0;
		virtual void RegisterMessages(MessageRegistrationContext& context) = 0;
		virtual void PreUpdate(EntityView entities, float dt) = 0;
		virtual void Update(EntityView entities, float dt) = 0;
		virtual void PostUpdate(EntityView entities, float dt) = 0;
		virtual void UpdateParents(ParentView pairs, bool loading) = 0;
		virtual void UpdateParent(const ParentPair& pair) = 0;
		virtual void Spawn(Entity& entity, const Entity& templateEntity) = 0;
		virtual void RespawnPool(Entity& entity, std::uint8_t flags) = 0;

		void SetPool(EntityPool& pool) noexcept { m_pPool = &pool; }

	protected:
		BaseDataSystem() noexcept = default;
		EntityPool& GetPool() const noexcept { return *m_pPool; }

	private:
		EntityPool* m_pPool = nullptr;
	};

	template <class D, class S>
	class DataSystem : public BaseDataSystem
	{
	public:
		std::uint8_t GetDataType() const override { return D::GetStaticType(); }

		void RegisterMessages(MessageRegistrationContext& context) override
		{
			if constexpr (requires(S& s) { s.OnRegisterMessages(context); })
				self().OnRegisterMessages(context);
		}
		void PreUpdate(EntityView entities, float dt) override
		{
			if constexpr (requires(S& s, Entity& e, D& d) { s.OnPreUpdate(e, d, dt); })
				for (Entity* entity : entities)
					self().OnPreUpdate(*entity, record(*entity), dt);
		}
		void Update(EntityView entities, float dt) override
		{
			if constexpr (requires(S& s, Entity& e, D& d) { s.OnUpdate(e, d, dt); })
				for (Entity* entity : entities)
					self().OnUpdate(*entity, record(*entity), dt);
		}
		void PostUpdate(EntityView entities, float dt) override
		{
			if constexpr (requires(S& s, Entity& e, D& d) { s.OnPostUpdate(e, d, dt); })
				for (Entity* entity : entities)
					self().OnPostUpdate(*entity, record(*entity), dt);
		}
		void UpdateParents(ParentView pairs, bool loading) override
		{
			if constexpr (requires(S& s, D& d, D* p) { s.OnUpdateParent(d, p, loading); })
				for (const ParentPair& pair : pairs)
					self().OnUpdateParent(record(*pair.entity), pair.parent ? &record(*pair.parent) : nullptr, loading);
		}
		void UpdateParent(const ParentPair& pair) override
		{
			if constexpr (requires(S& s, D& d, D* p) { s.OnUpdateParent(d, p, false); })
				self().OnUpdateParent(record(*pair.entity), pair.parent ? &record(*pair.parent) : nullptr, false);
		}
		void Spawn(Entity& entity, const Entity& templateEntity) override
		{
			if constexpr (requires(S& s, D& d, const D& t) { s.OnSpawn(d, t); })
				self().OnSpawn(record(entity), templateEntity.GetPool().template GetData<D>(templateEntity));
		}
		void RespawnPool(Entity& entity, std::uint8_t flags) override
		{
			if constexpr (requires(S& s, Entity& e, D& d) { s.OnRespawnPool(e, d, flags); })
				self().OnRespawnPool(entity, record(entity), flags);
		}

	protected:
		DataSystem() noexcept = default;

	private:
		S& self() noexcept { return static_cast<S&>(*this); }
		static D& record(Entity& entity) { return entity.GetPool().template GetData<D>(entity); }
	};
}
