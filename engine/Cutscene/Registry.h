#pragma once
// The catalogue of cutscene node kinds: each kind's declaration (owned here)
// under its name, with the filter under which an editor lists it. The
// cutscene package fills it with the built-in kinds, plug-ins add theirs
// through registerNode, and cutscene readers make graph nodes by name.
//
// Names are unique and compared exactly; entries keep their insertion order
// and are never removed. The filter text is not copied: callers pass texts
// that outlive the registry (literals of the engine or of a loaded plug-in).

#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <utility>

namespace vl::cutscene
{
	class CutsceneNode;
	struct CutsceneNodeDeclaration;

	class Registry
	{
	public:
		struct Entry
		{
			sys::Pointer<CutsceneNodeDeclaration> declaration;
			sys::WStringView filter;
		};
		// The key views the name held by the entry's own declaration.
		using NodeEntry = std::pair<sys::WStringView, Entry>;

		Registry() noexcept;
		Registry(const Registry&) = delete;
		Registry& operator=(const Registry&) = delete;
		// Deletes the declarations, the last first.
		~Registry();

		// Takes the declaration unless its name is registered already; then
		// the refusal is logged and the declaration stays with the caller.
		void Register(sys::Pointer<CutsceneNodeDeclaration>&& declaration, sys::WStringView filter);
		// A new graph node of the kind; an unknown name is logged and gives none.
		sys::Pointer<CutsceneNode> CreateNode(sys::WStringView name) const;

		// Only for registered names.
		const CutsceneNodeDeclaration& GetDeclaration(sys::WStringView name) const;
		sys::WStringView GetFilter(sys::WStringView name) const;
		// Null for an unregistered name.
		const CutsceneNodeDeclaration* TryGetDeclaration(sys::WStringView name) const noexcept;

		sys::ArrayView<const NodeEntry, std::uint8_t> GetRegisteredNodes() const noexcept { return m_vNodes; }

	private:
		const NodeEntry* Find(sys::WStringView name) const noexcept;

		// At most 255 kinds.
		sys::Vector<NodeEntry, std::uint8_t> m_vNodes;
	};

	// The entry plug-ins register their node kinds through.
	void registerNode(Registry& registry, sys::Pointer<CutsceneNodeDeclaration>&& declaration, sys::WStringView filter);
}
