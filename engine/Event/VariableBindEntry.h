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
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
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

		// The owner finder of T's bound members, kept for generated code.
		template <class T>
		inline SymbolRegistry::NativeCall g_boundMemberOwner = nullptr;

		// Generated code's owner access: pops the game context, pushes the
		// owner object (null without a context or an owner).
		template <class T>
		void accessBoundMemberOwner(const ExecutionState& state)
		{
			const auto* context = state.pStack->Pop<const game::GameContext*>();
			state.pStack->Push<void*>(context ? g_boundMemberOwner<T>(*context) : nullptr);
		}

		// "AccessMemberClass_{owner}" among the natives generated code calls.
		template <class T>
		sys::StringView registerBoundMemberOwner(sys::StringView ownerName, SymbolRegistry::NativeCall access)
		{
			if (!g_boundMemberOwner<T>)
				g_boundMemberOwner<T> = access;
			return SymbolRegistry::RegisterNativeCall(sys::format("AccessMemberClass_{}", ownerName), &accessBoundMemberOwner<T>);
		}

		template <class T>
		class VariableBindEntry final : public BaseBindRegistryEntry
		{
		public:
			using Attribute = core::ReferenceAttributeEntry<T>;

			VariableBindEntry(bool setter, std::u16string name, const Attribute& attribute, VariableOwnerData owner, sys::StringView ownerName)
				: BaseBindRegistryEntry(setter ? TargetType::Default : TargetType::Const, NO_WATCHED_SLOT, false, recordSourceDefinition(),
					  MakeDeclaration(setter, std::move(name), attribute)),
				  m_attribute(attribute), m_owner(owner), m_isSetter(setter), m_context(u"BindVariable_" + sys::fromUtf8(ownerName)),
				  m_definition(m_context, attribute.GetAttributeFunctions(), attribute.GetName()),
				  m_ownerAccess(registerBoundMemberOwner<T>(ownerName, owner.access))
			{
				MarkAsBind();
			}
			VariableBindEntry(const VariableBindEntry&) = delete;
			VariableBindEntry& operator=(const VariableBindEntry&) = delete;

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
			// The owner is found through the game context; a null owner skips
			// the setter and gives the getter the attribute type's default.
			void OnCompile(CompilationContext& context) const override
			{
				CompilationCallContext call(context, context.BeginCall());
				BytecodeGenerator& generator = call.Generator();
				call.WriteLoadContext();
				generator.WriteCallNative(m_ownerAccess);
				if (m_isSetter)
				{
					call.GenerateNullCheckedCall(
						[&]
						{
							call.AccessAttribute(0);
							call.WriteAttributeSetter(m_definition);
						},
						{});
					call.ReleaseLocals();
					call.CallOutputSlot(0);
					return;
				}
				const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
				const BytecodeTypeGenerator typed(generator, m_attribute.GetTypeId());
				call.GenerateNullCheckedCall([&] { call.WriteAttributeGetter(target, false, m_definition); },
					[&]
					{
						typed.WritePushDefaultValueConstant();
						if (target)
							call.ReturnToTarget(0, *target, false);
					});
				call.MarkTargetInitialized(target);
			}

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
			std::u16string m_context;
			AttributeDefinition m_definition;
			sys::StringView m_ownerAccess;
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
				sys::SharedPtr<RegistryEntry>(new VariableBindEntry<T>(false, sys::format(names.getter, attribute.GetName()), attribute, owner, ownerName)),
				sourcePath);
			if (!readOnly)
				registerEntry(GLOBAL_SCOPE,
					sys::SharedPtr<RegistryEntry>(new VariableBindEntry<T>(true, sys::format(names.setter, attribute.GetName()), attribute, owner, ownerName)),
					sourcePath);
		}
	}
}
