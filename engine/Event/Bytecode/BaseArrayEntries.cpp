#include "engine/Event/Bytecode/BaseArrayEntries.h"

#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"

#include <array>
#include <memory>
#include <utility>

namespace vl::event
{
	namespace
	{
		using core::ArrayRecord;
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
			// Static variables are addressed from the section object itself, as generated code addresses them.
			return reinterpret_cast<char*>(state.ppStaticSections[variable.GetSection().GetIndex()]) + variable.GetOffset() + location.offset;
		}

		// Arrays held as vl::sys::Vector<T, std::uint32_t>: its copy keeps the
		// capacity, its copy assignment and move assignment keep the larger buffer.
		template <class T>
		struct TypedArrayElements
		{
			using Array = sys::Vector<T, std::uint32_t>;

			static Array& At(void* array) noexcept { return *static_cast<Array*>(array); }
			static const Array& At(const void* array) noexcept { return *static_cast<const Array*>(array); }

			void InitCopy(void* target, const void* source) const { std::construct_at(&At(target), At(source)); }
			// Through a temporary, so that an array stored into itself keeps its elements.
			void Store(void* target, const void* source) const
			{
				Array copy(At(source));
				At(target) = std::move(copy);
			}
			void Assign(void* target, const void* source) const { At(target) = At(source); }
			// The variable is left empty, so that a second destruction frees nothing.
			void Destroy(void* array) const noexcept
			{
				std::destroy_at(&At(array));
				std::construct_at(&At(array));
			}
			bool Equal(const void* first, const void* second) const
			{
				const Array& a = At(first);
				const Array& b = At(second);
				if (a.Size() != b.Size())
					return false;
				for (std::uint32_t index = 0; index < a.Size(); ++index)
					if (!(a[index] == b[index]))
						return false;
				return true;
			}
		};

		// Arrays of a type known only at run time (structs, counted objects):
		// the same rules over the core's value operations of the element.
		struct RuntimeArrayElements
		{
			TypeId element;

			static ArrayRecord& At(void* array) noexcept { return *static_cast<ArrayRecord*>(array); }
			static const ArrayRecord& At(const void* array) noexcept { return *static_cast<const ArrayRecord*>(array); }
			char* Element(const ArrayRecord& array, std::uint32_t index) const noexcept
			{
				return static_cast<char*>(array.m_pElements) + std::size_t(index) * element.SizeOf();
			}

			void DestroyElements(ArrayRecord& array) const noexcept
			{
				for (std::uint32_t index = array.m_count; index > 0; --index)
					core::impl::destroyValue(element, Element(array, index - 1));
				array.m_count = 0;
			}
			// Copies the source's elements into the target's buffer, which holds
			// no elements and has room for them; the count follows each copy.
			void CopyElements(ArrayRecord& target, const ArrayRecord& source) const
			{
				for (std::uint32_t index = 0; index < source.m_count; ++index)
				{
					core::impl::initCopyValue(element, Element(target, index), Element(source, index));
					target.m_count = index + 1;
				}
			}
			void InitCopy(void* target, const void* source) const
			{
				const ArrayRecord& from = At(source);
				ArrayRecord copy{core::impl::allocateArrayElements(element, from.m_capacity), 0, from.m_capacity};
				try
				{
					CopyElements(copy, from);
				}
				catch (...)
				{
					DestroyElements(copy);
					core::impl::freeArrayElements(element, copy.m_pElements);
					throw;
				}
				*std::construct_at(&At(target)) = copy;
			}
			// A copy of the source's capacity, taken over unless the target's buffer is larger.
			void Store(void* target, const void* source) const
			{
				if (target == source)
					return;
				ArrayRecord& to = At(target);
				if (At(source).m_capacity < to.m_capacity)
				{
					DestroyElements(to);
					CopyElements(to, At(source));
					return;
				}
				Replace(to, source);
			}
			// The target's buffer stays when it holds the source's capacity.
			void Assign(void* target, const void* source) const
			{
				if (target == source)
					return;
				ArrayRecord& to = At(target);
				if (to.m_capacity < At(source).m_capacity)
				{
					Replace(to, source);
					return;
				}
				DestroyElements(to);
				CopyElements(to, At(source));
			}
			void Destroy(void* array) const noexcept
			{
				ArrayRecord& record = At(array);
				DestroyElements(record);
				core::impl::freeArrayElements(element, record.m_pElements);
				record = ArrayRecord{nullptr, 0, 0};
			}
			bool Equal(const void* first, const void* second) const
			{
				const ArrayRecord& a = At(first);
				const ArrayRecord& b = At(second);
				if (a.m_count != b.m_count)
					return false;
				for (std::uint32_t index = 0; index < a.m_count; ++index)
					if (!core::impl::valuesEqual(element, Element(a, index), Element(b, index)))
						return false;
				return true;
			}

		private:
			void Replace(ArrayRecord& target, const void* source) const
			{
				alignas(ArrayRecord) unsigned char storage[sizeof(ArrayRecord)];
				InitCopy(storage, source);
				Destroy(&target);
				target = *reinterpret_cast<ArrayRecord*>(storage);
			}
		};

		// A variable's array, destroyed in place: a frame slot or a member of the current object.
		template <class Elements>
		struct DestroyArrayCall
		{
			LocalLocation local;
			std::uint32_t memberOffset = 0;
			[[no_unique_address]] Elements elements;

			void operator()(const ExecutionState& state) const
			{
				elements.Destroy(local.IsValid() ? arrayEntryAddress(local, state) : static_cast<char*>(state.pThis) + memberOffset);
			}
			void Fixup(LocationFixups fixups) noexcept
			{
				if (local.IsValid())
					local.Fixup(fixups);
			}
		};

		template <class Elements>
		void registerArrayFunctors(std::string store, std::string copy, std::string destroy, Elements elements)
		{
			// The target arrives resolved: its location form and init flag pick the code path.
			registerFunctor<TargetLocationInitParam>(
				std::move(store),
				[elements](const ExecutionState& state, const auto& target)
				{
					const char* source = state.pStack->template Pop<char*>();
					char* destination = arrayEntryAddress(target.location, state);
					if constexpr (std::remove_cvref_t<decltype(target)>::IsInit)
						elements.InitCopy(destination, source);
					else
						elements.Store(destination, source);
				},
				FunctorStackEffect{8, 0});
			registerFunctor<FunctorInitParam>(
				std::move(copy),
				[elements](const ExecutionState& state, const auto& flag)
				{
					const char* source = state.pStack->template Pop<char*>();
					char* destination = state.pStack->template Pop<char*>();
					if constexpr (std::remove_cvref_t<decltype(flag)>::IsInit)
						elements.InitCopy(destination, source);
					else
						elements.Assign(destination, source);
				},
				FunctorStackEffect{16, 0});
			registerFunctor<TargetVariableLocation>(
				std::move(destroy),
				[elements](const TargetVariableLocation& variable)
				{
					DestroyArrayCall<Elements> call{LocalLocation(), 0, elements};
					if (const LocalLocation* local = std::get_if<LocalLocation>(&variable.GetStorage()))
						call.local = *local;
					else
						call.memberOffset = std::get<ThisLocation>(variable.GetStorage()).offset;
					return call;
				},
				FunctorStackEffect{0, 0});
		}

		// The natives pop the first array, then the second.
		template <class Elements, bool Equal>
		void compareArraysOnStack(const ExecutionState& state, const Elements& elements)
		{
			const void* first = state.pStack->Pop<const void*>();
			const void* second = state.pStack->Pop<const void*>();
			state.pStack->Push<std::uint32_t>(elements.Equal(first, second) == Equal ? 1u : 0u);
		}

		template <class T, bool Equal>
		void compareTypedArrays(const ExecutionState& state)
		{
			compareArraysOnStack<TypedArrayElements<T>, Equal>(state, TypedArrayElements<T>{});
		}

		// Elements of counted object types are equal when they are the same object.
		template <bool Equal>
		void compareObjectArrays(const ExecutionState& state)
		{
			compareArraysOnStack<TypedArrayElements<void*>, Equal>(state, TypedArrayElements<void*>{});
		}

		// Plain functions per struct index: natives and the record's functions have no context.
		template <std::uint8_t I>
		struct StructArrayThunks
		{
			static RuntimeArrayElements Elements() noexcept { return RuntimeArrayElements{TypeId(VariableType::Struct, I)}; }
			static void equals(const ExecutionState& state) { compareArraysOnStack<RuntimeArrayElements, true>(state, Elements()); }
			static void notEquals(const ExecutionState& state) { compareArraysOnStack<RuntimeArrayElements, false>(state, Elements()); }
			static void destroy(void* array) noexcept { Elements().Destroy(array); }
			static void set(void* target, const void* source) { Elements().Assign(target, source); }
		};

		struct StructArrayFunctions
		{
			NativeCallFunction equals;
			NativeCallFunction notEquals;
			ArrayBytecodeOperations::FreeFunction destroy;
			ArrayBytecodeOperations::SetFunction set;
		};

		template <std::size_t... I>
		constexpr std::array<StructArrayFunctions, 255> makeStructArrayFunctions(std::index_sequence<I...>)
		{
			return {StructArrayFunctions{&StructArrayThunks<I>::equals, &StructArrayThunks<I>::notEquals, &StructArrayThunks<I>::destroy,
										 &StructArrayThunks<I>::set}...};
		}

		template <class Elements>
		ArrayBytecodeOperations registerArrayOperations(const std::string& name, Elements elements, NativeCallFunction equals,
														NativeCallFunction notEquals)
		{
			const std::string store = formatTemplateCall("StoreArray", name);
			const std::string copy = formatTemplateCall("CopyArray", name);
			const std::string destroy = formatTemplateCall("~Array", name);
			registerArrayFunctors(store, copy, destroy, elements);
			ArrayBytecodeOperations operations;
			operations.store = SymbolRegistry::GetFunctor(store).name;
			operations.copy = SymbolRegistry::GetFunctor(copy).name;
			operations.destroy = SymbolRegistry::GetFunctor(destroy).name;
			operations.equals = SymbolRegistry::RegisterNativeCall(formatTemplateCall("EqualsArray", name), equals);
			operations.notEquals = SymbolRegistry::RegisterNativeCall(formatTemplateCall("NotEqualsArray", name), notEquals);
			SymbolRegistry::SetNativeCallStackEffect(operations.equals, 16, 4);
			SymbolRegistry::SetNativeCallStackEffect(operations.notEquals, 16, 4);
			return operations;
		}

		template <class T>
		void destroyTypedArray(void* array) noexcept
		{
			TypedArrayElements<T>{}.Destroy(array);
		}

		template <class T>
		void assignTypedArray(void* target, const void* source)
		{
			TypedArrayElements<T>{}.Assign(target, source);
		}
	}

	template <class T, class Formatter>
	ArrayBytecodeOperations ArrayBytecodeImpl<T, Formatter>::GenerateOperations(sys::StringView typeName)
	{
		ArrayBytecodeOperations operations =
			registerArrayOperations(typeName.ToString(), TypedArrayElements<T>{}, &compareTypedArrays<T, true>, &compareTypedArrays<T, false>);
		operations.destroyArray = &destroyTypedArray<T>;
		operations.setArray = &assignTypedArray<T>;
		return operations;
	}

	template struct ArrayBytecodeImpl<unsigned char, DefaultFormatter<unsigned char>>;
	template struct ArrayBytecodeImpl<int, DefaultFormatter<int>>;
	template struct ArrayBytecodeImpl<float, DefaultFormatter<float>>;
	template struct ArrayBytecodeImpl<bool, DefaultFormatter<bool>>;
	template struct ArrayBytecodeImpl<core::String, DefaultFormatter<core::String>>;
	template struct ArrayBytecodeImpl<void*, DefaultFormatter<void*>>;

	ArrayBytecodeOperations registerObjectArrayOperations(std::uint8_t objectType, sys::StringView typeName)
	{
		return registerArrayOperations(typeName.ToString(), RuntimeArrayElements{TypeId(VariableType::Object, objectType)}, &compareObjectArrays<true>,
									   &compareObjectArrays<false>);
	}

	ArrayBytecodeOperations registerStructArrayOperations(std::uint8_t structType, sys::StringView typeName)
	{
		static constexpr auto functions = makeStructArrayFunctions(std::make_index_sequence<255>());
		const StructArrayFunctions& own = functions.at(structType);
		ArrayBytecodeOperations operations =
			registerArrayOperations(typeName.ToString(), RuntimeArrayElements{TypeId(VariableType::Struct, structType)}, own.equals, own.notEquals);
		operations.destroyArray = own.destroy;
		operations.setArray = own.set;
		return operations;
	}
}
