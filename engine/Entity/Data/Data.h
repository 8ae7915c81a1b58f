#pragma once
// The typed base of a data type:
//
//     class Health final : public Data<Health> { ... static DataDeclaration GenerateDeclaration(); };
//     Health::Register(u"Engine\\Entity");
//
// Data<T> gives T its one-byte id, drawn from the data type counter on the
// first call and fixed for the process, and its declaration, built once by
// T::GenerateDeclaration.

#include "engine/Core/RegisterStorage.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Entity/Data/BaseData.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataPool.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::ecs
{
	template <class T>
	class Data : public BaseData
	{
	public:
		Data() noexcept : BaseData(GetStaticType()) {}
		Data(const Data&) noexcept = default;
		Data& operator=(const Data&) noexcept = default;

		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseData>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType(std::uint8_t = 0) noexcept { (void)GetStaticType(); }

		static const DataDeclaration& GetStaticDeclaration()
		{
			// Typed as T declares it: a derived declaration keeps its own ResolveEntries.
			static const auto declaration = T::GenerateDeclaration();
			return declaration;
		}

		// Fixes the id, adds the pool creator and the declaration, and queues
		// T's script registration (a static OnRegister, when T has one) under
		// the path. Throws, registering nothing, when the id is not the next
		// registry position.
		static void Register(sys::WStringView path)
		{
			const std::uint8_t type = GetStaticType();
			const DataDeclaration& declaration = GetStaticDeclaration();
			DataRegistry::CheckNextType(declaration.GetName(), type);
			DataRegistry::AddPoolCreator(&createPool);
			DataRegistry::OnRegisterDeclaration(declaration);
			if constexpr (requires(sys::WStringView source) { T::OnRegister(source); })
				core::RegisterStorage::Register(path, core::RegisterStorage::RegisterAction(&T::OnRegister));
		}

		// As Register, then adds the creator of the type's system S.
		template <class S>
		static void RegisterWithSystem(sys::WStringView path)
		{
			Register(path);
			DataRegistry::AddSystemCreator(&createSystem<S>);
		}

	private:
		static sys::Pointer<BaseDataPool> createPool() { return sys::makePointer<DataPool<T>>(); }
		template <class S>
		static sys::Pointer<BaseDataSystem> createSystem(const game::SceneContext& context)
		{
			return sys::makePointer<S>(context);
		}
	};
}
