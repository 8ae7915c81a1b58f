#pragma once
// The process-wide catalogue of component types. Each registration gives the
// type its id, files its declaration under its name and under the registering
// module's category, and adds the creator of an empty pool of the type; the
// creator at position i makes the pool of type id i.

#include "engine/Core/MultiFactory.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/ComponentPool.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace vl::ecs
{
	class ComponentPoolGroup;

	class ComponentRegistry
	{
	public:
		// The entity's component mask has one bit per type id.
		static constexpr std::uint32_t MAX_TYPES = 64;

		using IdMap = std::unordered_map<sys::WStringView, std::uint8_t, sys::TextHash<char16_t>, std::equal_to<>>;
		using DeclarationMap =
			std::unordered_map<sys::WStringView, std::reference_wrapper<const ComponentDeclaration>, sys::TextHash<char16_t>, std::equal_to<>>;
		using CategoryMap = std::map<std::u16string, std::set<sys::WStringView>, std::less<>>;

		// Refuses, registering nothing, a type whose id is not the next
		// position (registered twice, or its id taken before an earlier type
		// registered) and a type beyond the mask's 64 bits.
		template <class T>
		static void RegisterComponent(sys::WStringView category, bool interpolate)
		{
			const ComponentDeclaration& declaration = T::GetStaticDeclaration();
			const std::uint8_t type = T::GetStaticType();
			CheckNextType(declaration.GetName(), type);
			OnRegisterComponent(declaration, type, category, interpolate, &createPool<T>);
		}

		static std::uint8_t GetComponentId(sys::WStringView name);
		static sys::WStringView GetComponentName(std::uint8_t type);
		static const ComponentDeclaration* GetDeclaration(sys::WStringView name);
		static const DeclarationMap& GetDeclarations() noexcept { return m_mDeclarations; }
		static const IdMap& GetIdMap() noexcept { return m_mIds; }
		static const CategoryMap& GetCategories() noexcept { return m_mCategories; }
		static sys::ArrayView<const std::uint8_t, std::uint64_t> GetInterpolateVector() noexcept { return m_vInterpolate; }
		static std::uint8_t GetNumComponents() noexcept { return m_factory.GetSize(); }

		static void FillComponentPool(ComponentPoolGroup& group);

	private:
		using Factory = core::MultiFactory<BaseComponentPool, std::uint8_t>;

		template <class T>
		static sys::Pointer<BaseComponentPool> createPool()
		{
			return sys::makePointer<ComponentPool<T>>();
		}

		static void CheckNextType(sys::WStringView name, std::uint8_t type);
		static void OnRegisterComponent(const ComponentDeclaration& declaration, std::uint8_t type, sys::WStringView category,
			bool interpolate, Factory::Creator creator);
		static IdMap& GetMap() noexcept { return m_mIds; }

		static IdMap m_mIds;
		static DeclarationMap m_mDeclarations;
		static CategoryMap m_mCategories;
		static sys::Vector<std::uint8_t, std::uint64_t> m_vInterpolate;
		static Factory m_factory;
	};
}
