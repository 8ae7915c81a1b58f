#pragma once
// Composite type names to their declarations; world and prefab loading and
// entity differences create composites by name through it.

#include "sdk/System/HashMap.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <functional>
#include <unordered_map>

namespace vl::ecs
{
	class BaseComposite;
	class CompositeDeclaration;

	class CompositeRegistry
	{
	public:
		using Map = std::unordered_map<sys::WStringView, const CompositeDeclaration*, sys::TextHash<char16_t>, std::equal_to<>>;

		// A second declaration of a registered name is ignored.
		void RegisterComposite(const CompositeDeclaration& declaration);
		// Only the entry that holds this declaration: unregistering a
		// declaration that was ignored leaves the first one registered.
		void UnregisterComposite(const CompositeDeclaration& declaration);
		const CompositeDeclaration* GetDeclaration(sys::WStringView name) const;
		// Null for a name that is not registered.
		sys::SharedPtr<BaseComposite> CreateComposite(sys::WStringView name) const;
		const Map& GetRegisteredComposites() const noexcept { return m_mDeclarations; }

	private:
		Map m_mDeclarations;
	};
}
