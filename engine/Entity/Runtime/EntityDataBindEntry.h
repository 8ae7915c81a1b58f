#pragma once
// The registry entry of a member function of a per-entity data record bound
// as a class call on an entity: the node's first attribute is the entity
// (its script reference), the call reaches the entity's record of type D
// and calls the member on it.
//
//     registerEntry(GLOBAL_SCOPE, makeEntityDataBindEntry<true>(&ParentData::IsVisible, u"visible, IsEntityVisible"), path);
//
// The plain call takes the reference off the script stack and resolves it
// (a reference whose entity left the world is the script's missing-entity
// error). The null-checked call first runs the record access native
// ("AccessNullCheckedAttribute_Entity.Data<{}>"), which turns the reference
// into the record, or null for a null reference; a null record skips the
// call and gives the returns' defaults.
//
// Results reach the script as script values: an entity as its reference,
// written into its target with a count taken (script values of entities
// are counted), a sequence of references as an array filled at once (each
// element counted), other values as they are.

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityPool.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityScriptSupplier.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace vl::ecs
{
	namespace impl
	{
		// "Entity.Data<{}>" with the data type's registered name.
		std::u16string formatEntityDataName(sys::WStringView dataName);

		// Arrays of references hold a count on each element (they release
		// them when they go).
		inline EntityReference* shareReference(EntityReference* reference) noexcept
		{
			sys::RefCounter<EntityReference>::AddRef(reference);
			return reference;
		}

		template <class R>
		struct EntityDataResult
		{
			using Value = R;
			static Value Convert(R&& result) { return std::forward<R>(result); }
		};
		template <>
		struct EntityDataResult<void>
		{
			using Value = void;
		};
		template <>
		struct EntityDataResult<Entity*>
		{
			using Value = EntityReference*;
			static Value Convert(Entity* entity) noexcept { return entity ? entity->TryGetReference() : nullptr; }
		};
		template <>
		struct EntityDataResult<sys::Generator<EntityReference*>>
		{
			using Value = sys::Vector<EntityReference*, std::uint32_t>;
			static Value Convert(sys::Generator<EntityReference*>&& sequence)
			{
				Value references;
				for (EntityReference* reference : sequence)
					references.PushBack(shareReference(reference));
				return references;
			}
		};
		template <>
		struct EntityDataResult<sys::SizedGenerator<EntityReference*, std::uint32_t>>
		{
			using Value = sys::Vector<EntityReference*, std::uint32_t>;
			static Value Convert(sys::SizedGenerator<EntityReference*, std::uint32_t>&& sequence)
			{
				Value references;
				references.Reserve(sequence.Size());
				for (EntityReference* reference : sequence)
					references.PushBack(shareReference(reference));
				return references;
			}
		};

		// The record access of data type D: pops an entity reference and
		// pushes the entity's record (null for a null reference).
		template <class D>
		void accessEntityData(const event::ExecutionState& state)
		{
			const auto* reference = state.pStack->Pop<const EntityReference*>();
			D* record = nullptr;
			if (reference)
				record = &D::Get(event::CustomObjectSupplier<Entity>::FromUnderlyingChecked(*reference));
			state.pStack->Push<void*>(record);
		}

		template <class D>
		sys::StringView registerEntityDataAccess()
		{
			static const sys::StringView name = []
			{
				const sys::StringView registered = event::SymbolRegistry::RegisterOrAccessNativeCall(
					sys::format("AccessNullCheckedAttribute_{}", sys::toUtf8(formatEntityDataName(D::GetStaticDeclaration().GetName()))),
					&accessEntityData<D>);
				event::SymbolRegistry::SetNativeCallStackEffect(registered, 8, 8);
				return registered;
			}();
			return name;
		}
	}

	template <class Fn, bool Pure, class Parameters = typename event::impl::FunctionTraits<Fn>::Parameters>
	class EntityDataBindEntry;

	template <class Fn, bool Pure, class... Args>
	class EntityDataBindEntry<Fn, Pure, std::tuple<Args...>> final : public event::BaseBytecodeBindRegistryEntry
	{
		using Traits = event::impl::FunctionTraits<Fn>;
		// The record type, const for a const member.
		using Record = typename Traits::Owner;
		using D = std::remove_const_t<Record>;
		using R = typename Traits::Result;
		using Converted = impl::EntityDataResult<R>;
		using ScriptResult = typename Converted::Value;
		static constexpr bool HasReturns = !std::is_void_v<R>;
		using Returned = event::impl::BindReturn<std::conditional_t<HasReturns, ScriptResult, int>>;
		static constexpr std::uint8_t ReturnCount = HasReturns ? 1 : 0;
		static constexpr std::uint32_t ArgumentBytes = (8u + ... + event::impl::SupplierOf<Args>::StackSize);

	public:
		EntityDataBindEntry(Fn function, sys::WStringView text, event::SourceDefinition&& source)
			: BaseBytecodeBindRegistryEntry(Pure ? event::TargetType::Const : event::TargetType::Default, NO_WATCHED_SLOT, false,
				  std::move(source), MakeDeclaration(text)),
			  m_function(function)
		{
			MarkAsBind();
			SetClassCallMode(event::ClassCallMode::Always);
			// Arrays are built in place at their targets.
			if constexpr (HasReturns && !Returned::MaybeOnStack)
				MarkAsAlwaysPromote();
			const sys::WStringView name = GetName();
			if constexpr (HasReturns)
			{
				m_base.RegisterReturnDefaults(name, false, &ReturnDefaults);
				if constexpr (Pure && Returned::MaybeOnStack)
					m_base.RegisterReturnDefaults(name, true, &ReturnDefaultsStack);
			}
			(void)impl::registerEntityDataAccess<D>();
			RegisterVariants<false>(name);
			RegisterVariants<true>(name);
		}

	private:
		static event::Declaration MakeDeclaration(sys::WStringView text)
		{
			const event::BindTypeEntry owner{event::CustomObjectSupplier<Entity>::GenerateTypeId(), false, false, true};
			const event::impl::BindInputTypes<Args...> inputs(&owner);
			if constexpr (HasReturns)
			{
				const event::ReturnBindTypeEntry result{core::typeIdOf<ScriptResult>(), false};
				return event::impl::makeBindDeclaration(text, u"Entity", inputs.View(), {&result, 1}, Pure);
			}
			else
				return event::impl::makeBindDeclaration(text, u"Entity", inputs.View(), {}, Pure);
		}

		template <bool NullChecked>
		void RegisterVariants(sys::WStringView name)
		{
			if constexpr (!HasReturns)
				RegisterCallImpl<NullChecked, false>(name);
			else
			{
				if constexpr (Pure && Returned::MaybeOnStack)
					RegisterCallImpl<NullChecked, false>(name);
				RegisterCallImpl<NullChecked, true>(name);
			}
		}

		template <bool NullChecked, bool Promoted>
		void RegisterCallImpl(sys::WStringView name)
		{
			auto wrapper = [function = m_function](const event::ExecutionState& state) { Wrap<NullChecked, Promoted>(function, *state.pStack); };
			const event::FunctorStackEffect effect{ArgumentBytes + (Promoted ? 8u * ReturnCount : 0u),
				Promoted || !HasReturns ? 0u : Returned::StackSize};
			m_base.RegisterCall(NullChecked, Promoted,
				event::registerFunctor<>(event::impl::makeBindCallName(name, NullChecked, Promoted), wrapper, effect));
		}

		// The arguments (last first), then the record: resolved from the
		// reference in the plain form, left by the access native when checked.
		template <bool NullChecked>
		static decltype(auto) Call(Fn function, event::Stack& stack)
		{
			return CallIndexed<NullChecked>(function, stack, std::index_sequence_for<Args...>());
		}

		template <bool NullChecked, std::size_t... K>
		static decltype(auto) CallIndexed(Fn function, event::Stack& stack, std::index_sequence<K...>)
		{
			constexpr std::size_t count = sizeof...(Args);
			std::tuple<typename event::impl::SupplierOf<Args>::Held...> held;
			(void)stack;
			((std::get<count - 1 - K>(held) =
					 event::impl::SupplierOf<std::tuple_element_t<count - 1 - K, std::tuple<Args...>>>::PopAttribute(stack)),
				...);
			Record* record = nullptr;
			if constexpr (NullChecked)
				record = stack.Pop<D*>();
			else
			{
				const auto* reference = stack.Pop<const EntityReference*>();
				if (!reference)
					event::CustomObjectSupplier<Entity>::ThrowNull();
				record = &D::Get(event::CustomObjectSupplier<Entity>::FromUnderlyingChecked(*reference));
			}
			return (record->*function)(event::impl::SupplierOf<Args>::Pass(std::get<K>(held))...);
		}

		template <bool NullChecked, bool Promoted>
		static void Wrap(Fn function, event::Stack& stack)
		{
			if constexpr (!HasReturns)
				Call<NullChecked>(function, stack);
			else if constexpr (Promoted)
			{
				ScriptResult result = Converted::Convert(Call<NullChecked>(function, stack));
				void* target = stack.Pop<void*>();
				Returned::Construct(target, std::move(result));
			}
			else
				Returned::Push(stack, Converted::Convert(Call<NullChecked>(function, stack)));
		}

		static void ReturnDefaults(const event::ExecutionState& state) { Returned::ConstructDefault(state.pStack->Pop<void*>()); }
		static void ReturnDefaultsStack(const event::ExecutionState& state) { Returned::PushDefault(*state.pStack); }

		void OnCompile(event::CompilationContext& context) const override
		{
			event::impl::BytecodeBindEntryBase::CompileParams params;
			params.hasReturns = HasReturns;
			params.member = true;
			if constexpr (HasReturns)
				params.returnsOnStack = Returned::StoredOnStack();
			const auto writeArguments = [](event::BaseCompilationCallContext& call) { WriteArguments(call, 0); };
			const auto writeNullCheck = [](event::BaseCompilationCallContext& call)
			{
				event::impl::compileAccessAttributeImpl(call, 0);
				event::impl::writeCallNativeMember(call, impl::registerEntityDataAccess<D>());
				return true;
			};
			const auto writeAfterCheck = [](event::BaseCompilationCallContext& call, bool) { WriteArguments(call, 1); };
			params.writeArguments = writeArguments;
			params.writeNullCheck = writeNullCheck;
			params.writeArgumentsAfterCheck = writeAfterCheck;
			m_base.ExecuteCompile(context, Pure, params);
		}

		static void WriteArguments(event::BaseCompilationCallContext& call, std::uint8_t first)
		{
			std::uint8_t index = first;
			if (first == 0)
				event::impl::compileAccessAttributeImpl(call, index++);
			(event::impl::SupplierOf<Args>::CompileAccessAttribute(call, index), ...);
		}

		event::AttributeStorageType QueryReturnStorageType(event::AttributeStorageContext context) const override
		{
			if (context.slot >= ReturnCount)
				throw std::out_of_range("invalid array<T, N> subscript");
			return m_returnStorage[context.slot];
		}

		event::impl::BytecodeBindEntryBase m_base;
		Fn m_function;
		std::array<event::AttributeStorageType, ReturnCount + 1> m_returnStorage{};
	};

	template <bool Pure, class Fn>
	sys::SharedPtr<event::RegistryEntry> makeEntityDataBindEntry(Fn function, sys::WStringView text)
	{
		return sys::SharedPtr<event::RegistryEntry>(new EntityDataBindEntry<Fn, Pure>(function, text, event::recordSourceDefinition()));
	}
}
