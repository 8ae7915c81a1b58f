#include "engine/Event/Bytecode/BaseArrayEntries.h"

#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"

#include <array>
#include <memory>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// Where a resolved location lies in the running frame, object or section.
		char* arrayEntryAddress(const LocalLocation& location, const ExecutionState& state) { return state.pFrame - location.GetOffset(); }
		char* arrayEntryAddress(const IndirectLocation& location, const ExecutionState& state)
		{
			return state.pStack->Pop<char*>() + location.offset;
		}
		char* arrayEntryAddress(const ThisLocation& location, const ExecutionState& state) { return static_cast<char*>(state.pThis) + location.offset; }
		char* arrayEntryAddress(const StaticLocation& location, const ExecutionState& state)
		{
			const StaticVariableOffset& variable = *location.variable;
			return state.ppStaticSections[variable.GetSection().GetIndex()]->GetMemory() + variable.GetOffset() + location.offset;
		}

		// A variable's array, destroyed in place: a frame slot or a member of the current object.
		struct DestroyArrayCall
		{
			LocalLocation local;
			TypeId arrayType;
			std::uint32_t memberOffset = 0;

			void operator()(const ExecutionState& state) const
			{
				char* value = local.IsValid() ? arrayEntryAddress(local, state) : static_cast<char*>(state.pThis) + memberOffset;
				core::impl::destroyValue(arrayType, value);
			}
			void Fixup(LocationFixups fixups) noexcept
			{
				if (local.IsValid())
					local.Fixup(fixups);
			}
		};

		struct BoolDisplayTextCall
		{
			LocalLocation local;

			void operator()(const ExecutionState& state) const
			{
				const bool value = state.pStack->Pop<bool>();
				std::construct_at(reinterpret_cast<core::String*>(arrayEntryAddress(local, state)), value ? u"True" : u"False");
			}
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		template <VariableType V>
		constexpr TypeId arrayTypeOf() noexcept
		{
			return TypeId(V, core::NO_SPECIFIC_TYPE, true);
		}

		template <VariableType V>
		void equalsArray(const ExecutionState& state)
		{
			const char* second = state.pStack->Pop<char*>();
			const char* first = state.pStack->Pop<char*>();
			state.pStack->Push<std::uint32_t>(core::impl::valuesEqual(arrayTypeOf<V>(), first, second) ? 1u : 0u);
		}

		template <VariableType V>
		void notEqualsArray(const ExecutionState& state)
		{
			const char* second = state.pStack->Pop<char*>();
			const char* first = state.pStack->Pop<char*>();
			state.pStack->Push<std::uint32_t>(core::impl::valuesEqual(arrayTypeOf<V>(), first, second) ? 0u : 1u);
		}

		template <VariableType V>
		void destroyArrayValue(void* value) noexcept
		{
			core::impl::destroyValue(arrayTypeOf<V>(), value);
		}

		template <VariableType V>
		void setArrayValue(void* target, const void* source)
		{
			core::impl::copyValue(arrayTypeOf<V>(), target, source);
		}

		template <VariableType V>
		BaseArrayEntries makeBaseArrayEntries(const char* typeName)
		{
			BaseArrayEntries entries;
			entries.elementType = TypeId(V);
			entries.store = formatTemplateCall("StoreArray", typeName);
			entries.copy = formatTemplateCall("CopyArray", typeName);
			entries.destroy = formatTemplateCall("~Array", typeName);
			entries.equals = formatTemplateCall("EqualsArray", typeName);
			entries.notEquals = formatTemplateCall("NotEqualsArray", typeName);
			entries.destroyArray = &destroyArrayValue<V>;
			entries.setArray = &setArrayValue<V>;
			return entries;
		}

		// Indexed by VariableType: Bool, Float, Int, Byte, String.
		const std::array<BaseArrayEntries, 5>& baseArrayEntryTable()
		{
			static const std::array<BaseArrayEntries, 5> table{makeBaseArrayEntries<VariableType::Bool>("Bool"), makeBaseArrayEntries<VariableType::Float>("Float"),
															   makeBaseArrayEntries<VariableType::Int>("Int"), makeBaseArrayEntries<VariableType::Byte>("Byte"),
															   makeBaseArrayEntries<VariableType::String>("String")};
			return table;
		}

		// The three functors of one array type; the type rides along in each call's function.
		void registerArrayFunctors(const std::string& store, const std::string& copy, const std::string& destroy, TypeId arrayType)
		{
			// The target arrives resolved: its location form and init flag pick the code path.
			registerFunctor<TargetLocationInitParam>(
				store,
				[arrayType](const ExecutionState& state, const auto& target)
				{
					char* destination = arrayEntryAddress(target.location, state);
					const char* source = state.pStack->template Pop<char*>();
					if constexpr (std::remove_cvref_t<decltype(target)>::IsInit)
						core::impl::initCopyValue(arrayType, destination, source);
					else
						core::impl::copyValue(arrayType, destination, source);
				},
				FunctorStackEffect{8, 0});
			registerFunctor<FunctorInitParam>(
				copy,
				[arrayType](const ExecutionState& state, const auto& flag)
				{
					const char* source = state.pStack->template Pop<char*>();
					char* destination = state.pStack->template Pop<char*>();
					if constexpr (std::remove_cvref_t<decltype(flag)>::IsInit)
						core::impl::initCopyValue(arrayType, destination, source);
					else
						core::impl::copyValue(arrayType, destination, source);
				},
				FunctorStackEffect{16, 0});
			registerFunctor<TargetVariableLocation>(
				destroy,
				[arrayType](const TargetVariableLocation& variable)
				{
					DestroyArrayCall call{LocalLocation(), arrayType, 0};
					if (const LocalLocation* local = std::get_if<LocalLocation>(&variable.GetStorage()))
						call.local = *local;
					else
						call.memberOffset = std::get<ThisLocation>(variable.GetStorage()).offset;
					return call;
				},
				FunctorStackEffect{0, 0});
		}

		template <VariableType V>
		void registerBaseArrayEntriesOf()
		{
			const BaseArrayEntries& entries = baseArrayEntryTable()[static_cast<std::size_t>(V)];
			registerArrayFunctors(entries.store, entries.copy, entries.destroy, arrayTypeOf<V>());
			SymbolRegistry::RegisterNativeCall(std::string(entries.equals), &equalsArray<V>);
			SymbolRegistry::RegisterNativeCall(std::string(entries.notEquals), &notEqualsArray<V>);
		}

		// Elements of counted object types are equal when they are the same object.
		bool sameObjects(const core::ArrayRecord& a, const core::ArrayRecord& b) noexcept
		{
			if (a.m_count != b.m_count)
				return false;
			const auto* first = static_cast<void* const*>(a.m_pElements);
			const auto* second = static_cast<void* const*>(b.m_pElements);
			for (std::uint32_t index = 0; index < a.m_count; ++index)
				if (first[index] != second[index])
					return false;
			return true;
		}

		void equalsObjectArray(const ExecutionState& state)
		{
			const auto* second = state.pStack->Pop<const core::ArrayRecord*>();
			const auto* first = state.pStack->Pop<const core::ArrayRecord*>();
			state.pStack->Push<std::uint32_t>(sameObjects(*first, *second) ? 1u : 0u);
		}

		void notEqualsObjectArray(const ExecutionState& state)
		{
			const auto* second = state.pStack->Pop<const core::ArrayRecord*>();
			const auto* first = state.pStack->Pop<const core::ArrayRecord*>();
			state.pStack->Push<std::uint32_t>(sameObjects(*first, *second) ? 0u : 1u);
		}
	}

	ArrayBytecodeOperations registerObjectArrayOperations(std::uint8_t objectType, sys::StringView typeName)
	{
		const std::string name = typeName.ToString();
		const std::string store = formatTemplateCall("StoreArray", name);
		const std::string copy = formatTemplateCall("CopyArray", name);
		const std::string destroy = formatTemplateCall("~Array", name);
		registerArrayFunctors(store, copy, destroy, TypeId(VariableType::Object, objectType, true));
		ArrayBytecodeOperations operations;
		operations.store = SymbolRegistry::GetFunctor(store).name;
		operations.copy = SymbolRegistry::GetFunctor(copy).name;
		operations.destroy = SymbolRegistry::GetFunctor(destroy).name;
		operations.equals = SymbolRegistry::RegisterNativeCall(formatTemplateCall("EqualsArray", name), &equalsObjectArray);
		operations.notEquals = SymbolRegistry::RegisterNativeCall(formatTemplateCall("NotEqualsArray", name), &notEqualsObjectArray);
		return operations;
	}

	const BaseArrayEntries* getBaseArrayEntries(core::VariableType elementType) noexcept
	{
		const auto index = static_cast<std::size_t>(elementType);
		return index < baseArrayEntryTable().size() ? &baseArrayEntryTable()[index] : nullptr;
	}

	void registerBaseArrayEntries()
	{
		static const bool registered = []
		{
			registerBaseArrayEntriesOf<VariableType::Int>();
			registerBaseArrayEntriesOf<VariableType::Float>();
			registerBaseArrayEntriesOf<VariableType::Byte>();
			registerBaseArrayEntriesOf<VariableType::Bool>();
			registerFunctor<LocalLocation>(
				BoolToDisplayStringName, [](const LocalLocation& local) { return BoolDisplayTextCall{local}; }, FunctorStackEffect{4, 0});
			registerBaseArrayEntriesOf<VariableType::String>();
			return true;
		}();
		(void)registered;
	}
}
