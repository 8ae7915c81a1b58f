#pragma once
// Getter and setter nodes of an attribute of an engine object that scripts
// reach through the execution's game context (a game system's member, say):
//
//     impl::registerVariableBindEntry<GameTimeSystem>("GameTimeSystem", {u"Get{}", u"Set{}"}, path, {&accessGameTime},
//         updatePlayedTimeEntry, false);
//
// The getter is a pure node returning the value; the setter has execution
// pins and one input, whose default is the attribute's default.

#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Game/GameContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <string>
#include <utility>

namespace vl::event
{
	// Node name patterns; "{}" stands for the attribute's name.
	struct VariableNameFormatter
	{
		sys::WStringView getter;
		sys::WStringView setter;
	};

	// How the owner object is found from the execution's game context.
	struct VariableOwnerData
	{
		SymbolRegistry::NativeCall access;
	};

	// What the attribute nodes' direct call gets from the running script: the
	// execution's game context, through which they find their owner object.
	// (The compiled form of these nodes goes through the attribute functors.)
	struct BindCallState
	{
		const game::GameContext& context;
		float deltaTime = 0.0f;
	};

	namespace impl
	{
		[[noreturn]] void throwNoOwner(sys::WStringView node);

		template <class T>
		class VariableBindEntry final : public BaseBindRegistryEntry
		{
		public:
			using Attribute = core::ReferenceAttributeEntry<T>;

			VariableBindEntry(bool setter, std::u16string name, const Attribute& attribute, VariableOwnerData owner)
				: BaseBindRegistryEntry(setter ? TargetType::Default : TargetType::Const, NO_WATCHED_SLOT, false, recordSourceDefinition(),
					  MakeDeclaration(setter, std::move(name), attribute)),
				  m_attribute(attribute), m_owner(owner), m_isSetter(setter)
			{
				MarkAsBind();
			}

			core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const
			{
				T* owner = static_cast<T*>(m_owner.access(state.context));
				if (!owner)
					throwNoOwner(GetName());
				if (!m_isSetter)
					return m_attribute.GetValue(*owner);
				m_attribute.SetValue(*owner, GetInput(inputs, 0));
				return core::Variable();
			}

		private:
			static Declaration MakeDeclaration(bool setter, std::u16string name, const Attribute& attribute)
			{
				Declaration::Inputs inputs;
				Declaration::Outputs outputs;
				Declaration::Attributes attributes;
				Declaration::Returns returns;
				if (setter)
				{
					inputs.EmplaceBack(std::u16string());
					outputs.EmplaceBack(std::u16string(), false);
					attributes.EmplaceBack(attribute.GetName().ToString(), core::BaseAttributeEntry::TypeParam(attribute.GetDefault()), false,
						false, true);
				}
				else
					returns.EmplaceBack(attribute.GetName().ToString(), attribute.GetTypeId(), false);
				return Declaration(std::move(name), std::move(inputs), std::move(outputs), std::move(attributes), std::move(returns));
			}

			const Attribute& m_attribute;
			VariableOwnerData m_owner;
			bool m_isSetter;
		};

		// Registers, once per owner, the native call "AccessMemberClass_{owner}"
		// and the attribute context "BindVariable_{owner}", then the getter and,
		// unless read-only, the setter in the global scope under the path. The
		// attribute entry must outlive the nodes (a static attribute list).
		template <class T>
		void registerVariableBindEntry(sys::StringView ownerName, VariableNameFormatter names, sys::WStringView sourcePath,
			VariableOwnerData owner, const core::ReferenceAttributeEntry<T>& attribute, bool readOnly)
		{
			const sys::StringView nativeCall = SymbolRegistry::RegisterNativeCall(sys::format("AccessMemberClass_{}", ownerName), owner.access);
			SymbolRegistry::RegisterAttributeContext(sys::format("BindVariable_{}", ownerName), nativeCall);
			registerEntry(GLOBAL_SCOPE,
				sys::SharedPtr<RegistryEntry>(new VariableBindEntry<T>(false, sys::format(names.getter, attribute.GetName()), attribute, owner)),
				sourcePath);
			if (!readOnly)
				registerEntry(GLOBAL_SCOPE,
					sys::SharedPtr<RegistryEntry>(new VariableBindEntry<T>(true, sys::format(names.setter, attribute.GetName()), attribute, owner)),
					sourcePath);
		}
	}
}
