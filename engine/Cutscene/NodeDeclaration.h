#pragma once
// What a kind of cutscene node is: its name, its attributes (each bound to a
// member of the kind's runtime node), whether its graph node has an input pin
// and a custom name, and how a runtime node of the kind is made.
//
//     sys::Pointer<CutsceneNodeDeclaration> delay = makeNodeDeclaration<DelayNode>(u"Delay", std::move(own), true, true);
//     registerNode(registry, std::move(delay), u"Base");

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::cutscene
{
	class CutsceneRuntimeNode;

	struct CutsceneNodeAttributeDeclaration : core::ReferenceAttributeEntry<CutsceneRuntimeNode, core::BaseMetaData>
	{
		using ReferenceAttributeEntry::ReferenceAttributeEntry;

		// Only a single (not array) entity reference can stand for an actor of
		// the cutscene; the reference may name an entity of any prefab.
		bool CanBindToActor() const noexcept;
	};

	struct CutsceneNodeDeclaration : core::BaseReferenceDeclaration<CutsceneNodeAttributeDeclaration>
	{
	public:
		CutsceneNodeDeclaration(std::u16string name, Entries entries, bool hasInput, bool hasCustomName) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(entries)), m_hasInput(hasInput), m_hasCustomName(hasCustomName)
		{
		}
		// The registry deletes declarations through this base.
		virtual ~CutsceneNodeDeclaration() = default;

		bool HasInput() const noexcept { return m_hasInput; }
		bool HasCustomName() const noexcept { return m_hasCustomName; }

		sys::Pointer<CutsceneRuntimeNode> CreateRuntimeNode() const { return OnCreateRuntimeNode(); }

	private:
		virtual sys::Pointer<CutsceneRuntimeNode> OnCreateRuntimeNode() const = 0;

		bool m_hasInput;
		bool m_hasCustomName;
	};

	// The declaration of the runtime node type T: a new node of a kind is a
	// value-initialised T.
	template <class T>
	struct CutsceneUserNodeDeclaration final : CutsceneNodeDeclaration
	{
		using CutsceneNodeDeclaration::CutsceneNodeDeclaration;

	private:
		sys::Pointer<CutsceneRuntimeNode> OnCreateRuntimeNode() const override { return sys::Pointer<CutsceneRuntimeNode>(new T()); }
	};

	namespace impl
	{
		// The attributes every runtime node has, followed by `own`.
		CutsceneNodeDeclaration::Entries appendBaseEntries(CutsceneNodeDeclaration::Entries own);
	}

	// A kind's declaration: the common attributes first, then the kind's own.
	template <class T>
	sys::Pointer<CutsceneNodeDeclaration> makeNodeDeclaration(std::u16string name, CutsceneNodeDeclaration::Entries own, bool hasInput,
		bool hasCustomName)
	{
		return sys::Pointer<CutsceneNodeDeclaration>(
			new CutsceneUserNodeDeclaration<T>(std::move(name), impl::appendBaseEntries(std::move(own)), hasInput, hasCustomName));
	}

	// An attribute over the member of node type T; without a default of its
	// own the value type's default is the attribute's default.
	template <class T, class V>
	CutsceneNodeAttributeDeclaration makeNodeAttribute(std::u16string name, V T::* member, core::BaseAttributeEntry::TypeParam type)
	{
		using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<T, V>>;
		return CutsceneNodeAttributeDeclaration(std::move(name),
			CutsceneNodeAttributeDeclaration::AttributeTypeParam{std::move(type),
				sys::makePointer<core::AttributePolymorphicFunctions<CutsceneRuntimeNode, Inner>>(Inner(member))},
			core::BaseMetaData{.required = false});
	}
	template <class T, class V>
	CutsceneNodeAttributeDeclaration makeNodeAttribute(std::u16string name, V T::* member)
	{
		return makeNodeAttribute(std::move(name), member, core::BaseAttributeEntry::TypeParam(core::AttributeType<V>::Get()));
	}
}
