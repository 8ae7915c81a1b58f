#pragma once
// Entity systems: one instance of every registered system type per running
// scene, created by the scene's system manager and driven by it in the four
// update passes.
//
//     class Radar final : public System<Radar> { void Update(float dt) override; ... };
//     Radar::Register(u"Engine\\Entity");      // during registration
//     Radar& radar = Radar::Get(sceneContext);  // from a running scene
//
// System<T> takes T's type id from the family's counter in Register, right
// before T's creator is appended to the system factory, so the creator's
// position (and the system's position in every scene's list) is the id.

#include "engine/Core/TypeSupplier.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <typeinfo>

namespace vl::game
{
	class SceneContext;
	class SceneRuntime;
}

namespace vl::ecs
{
	class EntityManager;
	class MessageRegistrationContext;
	class SceneSystem;

	class BaseSystem
	{
	public:
		virtual std::uint8_t GetDynamicType() const = 0;
		virtual ~BaseSystem() = default;
		virtual void PrepareUpdate(float timeStep);
		virtual void PreUpdate(float timeStep);
		virtual void Update(float timeStep) = 0;
		virtual void PostUpdate(float timeStep);

		void Init(EntityManager& entities, const game::SceneContext& context);
		void Start(const game::SceneContext& context) { OnStart(context); }
		void End() { OnEnd(); }
		void RegisterMessages(MessageRegistrationContext& context);

		// The number of system type ids handed out so far.
		static std::uint8_t GetNumTypes() noexcept { return core::TypeSupplier<BaseSystem>::GetNumTypes(); }

	protected:
		BaseSystem() noexcept = default;
		BaseSystem(const BaseSystem&) noexcept = default;
		BaseSystem& operator=(const BaseSystem&) noexcept = default;

		EntityManager& GetEntities() const noexcept { return *m_pEntities; }

	private:
		virtual void OnInit(const game::SceneContext& context);
		virtual void OnStart(const game::SceneContext& context);
		virtual void OnEnd();
		virtual void OnRegisterMessages(MessageRegistrationContext context);

		EntityManager* m_pEntities = nullptr;
	};

	namespace impl
	{
		using SystemCreator = sys::Pointer<BaseSystem> (*)(const game::SceneContext&);
		// Appends the creator of the type with the id to the system factory;
		// throws VLRuntimeError naming the type when the id is not the
		// factory's next position (registered twice, or its id taken early).
		void addSystemCreator(const std::type_info& type, std::uint8_t id, SystemCreator creator);
		// Queues the type's script registration under the path.
		void queueSystemRegistration(sys::WStringView path, void (*onRegister)(sys::WStringView));
	}

	template <class T>
	class System : public BaseSystem
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseSystem>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }
		std::uint8_t GetDynamicType() const override { return GetStaticType(); }

		static void Register(sys::WStringView path)
		{
			const std::uint8_t type = GetStaticType();
			impl::addSystemCreator(typeid(T), type, &create);
			if constexpr (requires(sys::WStringView source) { T::OnRegister(source); })
				impl::queueSystemRegistration(path, &T::OnRegister);
		}

		// Defined with the entity scene system (SceneSystem.h).
		static T& Get(const SceneSystem& system);
		static T& Get(const game::SceneContext& context);
		static T& Get(const game::SceneRuntime& runtime);
		// Null for a context that is not valid.
		static T* GetSafe(const game::SceneContext& context);
		// Null for a null runtime.
		static T* GetSafe(const game::SceneRuntime* runtime);

	protected:
		System() noexcept = default;
		System(const System&) noexcept = default;
		System& operator=(const System&) noexcept = default;

	private:
		static sys::Pointer<BaseSystem> create(const game::SceneContext& context)
		{
			if constexpr (requires { T(context); })
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	};
}
