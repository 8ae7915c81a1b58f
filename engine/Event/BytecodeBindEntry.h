#pragma once
// The registry entry of one bound native function: a free function, a member
// function of a game or player system (found through the running object's
// context), or a member function of an engine object type, whose object is
// the node's first attribute (a class call, null-checked where the node asks
// for it). The declaration text names the pins; their types come from the
// function's parameters and result.
//
//     registerEntry(GLOBAL_SCOPE, makeBindEntry<false>(&Random::Int, u"RandomInt(min, max)"), u"Application\\System");
//
// A node compiles into its argument pushes and one functor call of the
// binding's wrapper for the call variant it needs ("{node}_wrapper" with
// "_promoted" when the returns are written through target addresses and
// "_nullchecked" after a null check of the bound object). Generated code
// calls the wrapper with the function as the call's inline data; the wrapper
// takes the arguments off the script stack and calls the function. Wide
// string views stand for script strings: parameters read them, results
// (views, std::u16string) become strings, and a result that is a generator
// of views is run to its end and its elements copied into a string array.
//
// Parameters of type DeltaTimeStep, LastOutputSlot, SceneContext and
// BaseContext are supplied by the execution and are no input of the node
// (BytecodeAttributeSupplier.h).
//
// A function that makes its script wait returns a YieldReturn; its entry
// (makeYieldBindEntry, with the types of the outputs it writes) keeps the
// returned operation in a local of the waiting frame, which polls it until
// it completes and has written the call's used outputs.

#include "engine/Core/NativeType.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Binding/BaseCallbackRegistryEntry.h"
#include "engine/Event/Binding/NativeCallWriting.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/BytecodeAttributeSupplier.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/CompileYield.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/YieldConfig.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/GameContext.h"
#include "sdk/System/Generator.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vl::event
{
	namespace impl
	{
		// A waiting function without options: its call always waits.
		struct NoYieldConfig
		{
		};

		// The options of a waiting node, read from its command data when the
		// call is compiled and passed as the function's first argument.
		template <class T>
		inline constexpr bool isYieldConfig = std::is_same_v<T, YieldConfigBlocking> || std::is_same_v<T, YieldConfigFull> ||
			std::is_same_v<T, YieldConfigOverwrite>;

		template <class Parameters>
		struct YieldConfigOf
		{
			using Type = NoYieldConfig;
		};
		template <class First, class... Rest>
			requires isYieldConfig<std::remove_cvref_t<First>>
		struct YieldConfigOf<std::tuple<First, Rest...>>
		{
			using Type = std::remove_cvref_t<First>;
		};

		// The options as one word: the blocking flag in byte 0 (YieldConfigFull:
		// the overwrite flag in byte 0, the blocking flag in byte 1; YieldConfigOverwrite: the overwrite flag).
		inline std::int32_t encodeYieldConfig(YieldConfigBlocking config) noexcept { return config.blocking ? 1 : 0; }
		inline std::int32_t encodeYieldConfig(YieldConfigOverwrite config) noexcept { return config.overwrite ? 1 : 0; }
		inline std::int32_t encodeYieldConfig(YieldConfigFull config) noexcept { return (config.overwrite ? 1 : 0) | (config.blocking ? 0x100 : 0); }
		template <class Config>
		Config decodeYieldConfig(std::uint32_t word) noexcept
		{
			if constexpr (std::is_same_v<Config, YieldConfigFull>)
				return YieldConfigFull((word & 0xFF) != 0, (word & 0xFF00) != 0);
			else
				return Config((word & 0xFF) != 0);
		}

		template <class T>
		inline constexpr bool isSuppliedParameter = isYieldConfig<std::remove_cvref_t<T>> || std::is_same_v<std::remove_cvref_t<T>, DeltaTimeStep> ||
			std::is_same_v<std::remove_cvref_t<T>, LastOutputSlot> || std::is_same_v<std::remove_cvref_t<T>, game::SceneContext> ||
			std::is_same_v<std::remove_cvref_t<T>, core::BaseContext>;

		// The supplier of a parameter: engine-supplied types by their canonical form.
		template <class T>
		struct SupplierFor
		{
			using Type = BytecodeAttributeSupplier<T>;
		};
		template <class T>
			requires(isSuppliedParameter<T> && !std::is_same_v<std::remove_cvref_t<T>, game::SceneContext> &&
				!std::is_same_v<std::remove_cvref_t<T>, core::BaseContext>)
		struct SupplierFor<T>
		{
			using Type = BytecodeAttributeSupplier<std::remove_cvref_t<T>>;
		};
		template <class T>
			requires(std::is_same_v<std::remove_cvref_t<T>, game::SceneContext> || std::is_same_v<std::remove_cvref_t<T>, core::BaseContext>)
		struct SupplierFor<T>
		{
			using Type = BytecodeAttributeSupplier<const std::remove_cvref_t<T>&>;
		};
		template <class T>
		using SupplierOf = typename SupplierFor<T>::Type;

		// The script value that holds a native parameter or result.
		template <class T>
		struct ScriptValue
		{
			using Type = T;
		};
		template <>
		struct ScriptValue<sys::WStringView>
		{
			using Type = core::String;
		};
		template <>
		struct ScriptValue<std::u16string>
		{
			using Type = core::String;
		};
		template <>
		struct ScriptValue<sys::Generator<sys::WStringView>>
		{
			using Type = sys::Vector<core::String, std::uint32_t>;
		};
		template <class T>
		using ScriptValueOf = typename ScriptValue<std::remove_cvref_t<T>>::Type;

		template <class R>
		ScriptValueOf<R> toScriptValue(R&& result)
		{
			using Native = std::remove_cvref_t<R>;
			if constexpr (std::is_same_v<Native, sys::Generator<sys::WStringView>>)
			{
				sys::Vector<core::String, std::uint32_t> texts;
				for (const sys::WStringView text : result)
					texts.EmplaceBack(text);
				return texts;
			}
			else if constexpr (std::is_same_v<Native, sys::WStringView> || std::is_same_v<Native, std::u16string>)
				return core::String(sys::WStringView(result));
			else
				return std::forward<R>(result);
		}

		template <class V>
		inline constexpr bool isObjectPointer = std::is_pointer_v<V> && std::is_class_v<std::remove_pointer_t<V>>;

		// How a result reaches the script: pushed (a stack value) or constructed at a target address.
		template <class R>
		struct BindReturn
		{
			using Value = ScriptValueOf<R>;
			static constexpr bool OnStack = isStackValue<Value>;
			// A small plain struct travels on the stack when its registration
			// says so, an object when its values are not counted (asked when compiling).
			static constexpr bool MaybeOnStack = OnStack || (std::is_class_v<Value> && std::is_trivially_copyable_v<Value> && sizeof(Value) <= 16);
			static constexpr std::uint32_t StackSize = !MaybeOnStack ? 8 : stackSlotSize<Value>;

			static bool StoredOnStack()
			{
				return (OnStack && !isObjectPointer<Value>) || (MaybeOnStack && canStoreOnStack(core::typeIdOf<Value>()));
			}

			static void Push(Stack& stack, R&& result)
			{
				static_assert(MaybeOnStack, "only stack values are pushed");
				if constexpr (OnStack)
					pushStackValue<Value>(stack, result);
				else
					PushBytes(stack, Value(result));
			}
			static void Construct(void* target, R&& result)
			{
				if constexpr (isObjectPointer<Value>)
					constructObjectResult(target, const_cast<void*>(static_cast<const void*>(result)), core::typeIdOf<Value>().GetId());
				else
					new (target) Value(toScriptValue(std::forward<R>(result)));
			}
			static void PushDefault(Stack& stack)
			{
				if constexpr (OnStack)
					pushStackValue<Value>(stack, Value{});
				else if constexpr (MaybeOnStack)
					PushBytes(stack, Value{});
			}
			static void ConstructDefault(void* target) { new (target) Value(); }

		private:
			// The value's bytes in the 4-, 8- or 16-byte slot of its size.
			static void PushBytes(Stack& stack, const Value& value)
			{
				struct Slot
				{
					unsigned char bytes[stackSlotSize<Value>];
				} slot{};
				std::memcpy(slot.bytes, &value, sizeof(Value));
				stack.Push(slot);
			}
		};

		// All results of a bound function: one value, or a group of values
		// returned as a std::tuple (one return pin per element, in order).
		// Pushed, the first result goes deepest; written through targets, the
		// first target address is taken off the stack first.
		template <class R>
		struct BindResults
		{
			using One = BindReturn<R>;
			static constexpr std::uint8_t Count = 1;
			static constexpr bool OnStack = One::OnStack;
			static constexpr bool MaybeOnStack = One::MaybeOnStack;
			static constexpr std::uint32_t StackSize = One::StackSize;

			static std::array<ReturnBindTypeEntry, 1> Types() noexcept
			{
				return {ReturnBindTypeEntry{core::typeIdOf<typename One::Value>(), std::is_reference_v<R>}};
			}
			// Asked when compiling: small structs travel on the stack only when their registration says so.
			static bool StoredOnStack() { return One::StoredOnStack(); }
			static void Push(Stack& stack, R&& result) { One::Push(stack, std::forward<R>(result)); }
			static void Construct(Stack& stack, R&& result) { One::Construct(stack.Pop<void*>(), std::forward<R>(result)); }
			static void PushDefaults(Stack& stack) { One::PushDefault(stack); }
			static void ConstructDefaults(Stack& stack) { One::ConstructDefault(stack.Pop<void*>()); }
			template <class Hand>
			static void ForEachValue(R&& result, Hand&& hand)
			{
				hand(toScriptValue(std::forward<R>(result)));
			}
		};
		template <class... Rs>
		struct BindResults<std::tuple<Rs...>>
		{
			static_assert(sizeof...(Rs) > 0 && sizeof...(Rs) < 32, "a group of results has one to 31 values");
			using Group = std::tuple<Rs...>;
			static constexpr std::uint8_t Count = sizeof...(Rs);
			static constexpr bool OnStack = (BindReturn<Rs>::OnStack && ...);
			static constexpr bool MaybeOnStack = (BindReturn<Rs>::MaybeOnStack && ...);
			static constexpr std::uint32_t StackSize = (0u + ... + BindReturn<Rs>::StackSize);

			static std::array<ReturnBindTypeEntry, Count> Types() noexcept
			{
				return {ReturnBindTypeEntry{core::typeIdOf<typename BindReturn<Rs>::Value>(), std::is_reference_v<Rs>}...};
			}
			static bool StoredOnStack() { return (BindResults<Rs>::StoredOnStack() && ...); }
			static void Push(Stack& stack, Group&& results) { PushIndexed(stack, std::move(results), std::index_sequence_for<Rs...>()); }
			static void Construct(Stack& stack, Group&& results) { ConstructIndexed(stack, std::move(results), std::index_sequence_for<Rs...>()); }
			static void PushDefaults(Stack& stack) { (BindReturn<Rs>::PushDefault(stack), ...); }
			// A comma fold runs left to right: the first target comes off first.
			static void ConstructDefaults(Stack& stack) { (BindReturn<Rs>::ConstructDefault(stack.Pop<void*>()), ...); }
			template <class Hand>
			static void ForEachValue(Group&& results, Hand&& hand)
			{
				std::apply([&](auto&&... values) { (hand(toScriptValue(std::forward<decltype(values)>(values))), ...); }, std::move(results));
			}

		private:
			template <std::size_t... K>
			static void PushIndexed(Stack& stack, Group&& results, std::index_sequence<K...>)
			{
				(BindReturn<Rs>::Push(stack, std::get<K>(std::move(results))), ...);
			}
			template <std::size_t... K>
			static void ConstructIndexed(Stack& stack, Group&& results, std::index_sequence<K...>)
			{
				(BindReturn<Rs>::Construct(stack.Pop<void*>(), std::get<K>(std::move(results))), ...);
			}
		};

		template <class T>
		BindTypeEntry makeBindTypeEntry() noexcept
		{
			// A parameter written through (non-const reference) must be connected by reference.
			constexpr bool reference = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
			return BindTypeEntry{core::typeIdOf<ScriptValueOf<T>>(), false, reference, true};
		}

		template <class T>
		void appendBindTypeEntry(BindTypeEntry* types, std::size_t& next) noexcept
		{
			if constexpr (!isSuppliedParameter<T>)
				types[next++] = makeBindTypeEntry<T>();
		}

		template <class... Args>
		constexpr std::size_t countInputs() noexcept
		{
			return (std::size_t(0) + ... + (isSuppliedParameter<Args> ? 0u : 1u));
		}

		// The declaration's parameter entries, the class's own first for a class call.
		template <class... Args>
		struct BindInputTypes
		{
			explicit BindInputTypes(const BindTypeEntry* owner) noexcept
			{
				std::size_t next = 0;
				if (owner)
					types[next++] = *owner;
				(appendBindTypeEntry<Args>(types.data(), next), ...);
				count = static_cast<std::uint8_t>(next);
			}
			sys::ArrayView<const BindTypeEntry, std::uint8_t> View() const noexcept { return {types.data(), count}; }

			std::array<BindTypeEntry, countInputs<Args...>() + 1> types{};
			std::uint8_t count = 0;
		};

		template <class Fn>
		struct FunctionTraits;

		template <class R, bool NoExcept, class... Args>
		struct FunctionTraits<R (*)(Args...) noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = void;
			using Parameters = std::tuple<Args...>;
			static constexpr bool IsNoExcept = NoExcept;
		};
		template <class R, class C, bool NoExcept, class... Args>
		struct FunctionTraits<R (C::*)(Args...) noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = C;
			using Parameters = std::tuple<Args...>;
			static constexpr bool IsNoExcept = NoExcept;
		};
		template <class R, class C, bool NoExcept, class... Args>
		struct FunctionTraits<R (C::*)(Args...) const noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = const C;
			using Parameters = std::tuple<Args...>;
			static constexpr bool IsNoExcept = NoExcept;
		};

		// Game and player systems are found through the running object's context.
		template <class Owner>
		concept GameSystemOwner = requires(const game::GameContext& context) {
			{ std::remove_const_t<Owner>::GetSafe(context) };
		};

		// The bound object of a member binding: a game system found through the context, or the class call's first attribute.
		template <class Owner>
		struct BindOwner
		{
			static constexpr bool IsMember = !std::is_void_v<Owner>;
			static constexpr bool IsClassCall = IsMember && !GameSystemOwner<Owner>;
			static constexpr std::uint32_t StackSize = IsMember ? 8 : 0;

			static void CompileAccess(BaseCompilationCallContext& context, std::uint8_t& index)
			{
				if constexpr (IsClassCall)
					compileAccessAttributeImpl(context, index++);
				else if constexpr (IsMember)
					writeLoadContext(context);
			}

			// Null-checked calls only run with an object; a plain call of a null one is refused.
			static Owner* Pop(Stack& stack)
			{
				if constexpr (IsClassCall)
				{
					auto* object = stack.Pop<Owner*>();
					if (!object)
						throwNullBoundObject();
					return object;
				}
				else
				{
					const game::SceneContext& context = popSceneContext(stack);
					Owner* owner = std::remove_const_t<Owner>::GetSafe(context.GetGameContext());
					if (!owner)
						throwNoGameSystem();
					return owner;
				}
			}
		};

		// An attribute value the function only reads (no object pointer): a constant can be handed to it.
		template <class T>
		constexpr bool isFoldableParameter()
		{
			if constexpr (!SupplierOf<T>::TakesAttribute || std::is_pointer_v<std::remove_cvref_t<T>>)
				return false;
			else
				return !SupplierOf<T>::WrittenThrough;
		}

		// What the bound call takes off the stack and how it is called.
		template <class Fn, class... Args>
		struct BindCall
		{
			using Traits = FunctionTraits<Fn>;
			using Owner = typename Traits::Owner;
			using Result = typename Traits::Result;
			using OwnerAccess = BindOwner<Owner>;

			static constexpr std::uint32_t ArgumentBytes = (OwnerAccess::StackSize + ... + SupplierOf<Args>::StackSize);
			// Owner lookups and context suppliers can refuse a call, whatever the function promises.
			static constexpr bool IsNoExcept = Traits::IsNoExcept && !OwnerAccess::IsMember && !(SupplierOf<Args>::CanThrow || ...);

			static void WriteArguments(BaseCompilationCallContext& context, std::uint8_t first, bool withOwner)
			{
				std::uint8_t index = first;
				if (withOwner)
					OwnerAccess::CompileAccess(context, index);
				(SupplierOf<Args>::CompileAccessAttribute(context, index), ...);
			}

			// Takes the arguments (last first) and the object, then calls.
			static decltype(auto) CallWith(Fn function, Stack& stack) { return CallIndexed(function, stack, std::index_sequence_for<Args...>()); }

			// A free function whose parameters are all attribute values read, not written, can be called with constants.
			static constexpr bool CanFold = !OwnerAccess::IsMember && (isFoldableParameter<Args>() && ...);

			// Pushes the constants of the attributes in parameter order, as the
			// call's code would; false as soon as one is not known.
			template <class Query>
			static bool PushConstants(Stack& stack, Query&& query)
			{
				std::uint8_t slot = 0;
				return (PushConstant<Args>(stack, query(slot++)) && ...);
			}

		private:
			template <class T>
			static bool PushConstant(Stack& stack, const std::optional<core::ConstVariableView>& view)
			{
				using Value = std::remove_cvref_t<T>;
				if (!view || !view->GetDataPointer())
					return false;
				if constexpr (SupplierOf<T>::ByAddress)
					stack.Push(view->GetDataPointer());
				else
				{
					// A narrower stored value (a Bool's or Byte's one byte) is zero-extended.
					Value value{};
					const std::size_t stored = view->GetTypeId().SizeOf();
					std::memcpy(&value, view->GetDataPointer(), stored != 0 && stored < sizeof(Value) ? stored : sizeof(Value));
					pushStackValue<Value>(stack, value);
				}
				return true;
			}

			template <std::size_t... K>
			static decltype(auto) CallIndexed(Fn function, Stack& stack, std::index_sequence<K...>)
			{
				constexpr std::size_t count = sizeof...(Args);
				std::tuple<typename SupplierOf<Args>::Held...> held;
				// A comma fold runs left to right: the last parameter comes off first.
				(void)stack;
				((std::get<count - 1 - K>(held) = SupplierOf<std::tuple_element_t<count - 1 - K, std::tuple<Args...>>>::PopAttribute(stack)), ...);
				if constexpr (std::is_void_v<Owner>)
					return function(SupplierOf<Args>::Pass(std::get<K>(held))...);
				else
				{
					Owner* owner = OwnerAccess::Pop(stack);
					return std::invoke(function, *owner, SupplierOf<Args>::Pass(std::get<K>(held))...);
				}
			}
		};

		template <class Fn, class Parameters>
		struct BindCallOf;
		template <class Fn, class... Args>
		struct BindCallOf<Fn, std::tuple<Args...>>
		{
			using Type = BindCall<Fn, Args...>;
		};
	}

	// The options of a waiting node. Only waiting functions take them, and
	// their calls are compiled inside a CompilationCallContext.
	template <class Config>
		requires impl::isYieldConfig<Config>
	struct BytecodeAttributeSupplier<Config>
	{
		static constexpr bool TakesAttribute = false;
		static constexpr std::uint32_t StackSize = 4;
		static constexpr bool CanThrow = false;
		// The pushed word.
		using Held = std::uint32_t;

		static void CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t&)
		{
			const Config config = Config::Get(static_cast<const CompilationCallContext&>(context));
			context.Generator().WritePushIntConst(impl::encodeYieldConfig(config));
		}
		static Held PopAttribute(Stack& stack) noexcept { return stack.Pop<std::uint32_t>(); }
		static Config Pass(Held& held) noexcept { return impl::decodeYieldConfig<Config>(held); }
	};

	// The entries of bound functions share their base with the other native bindings.
	class BaseBytecodeBindRegistryEntry : public BaseBindRegistryEntry
	{
	protected:
		using BaseBindRegistryEntry::BaseBindRegistryEntry;
	};

	// Callbacks: void, or a package's policy type whose static members answer
	// the entry's node-type queries (BaseCallbackRegistryEntry.h), for example
	// a return that follows the sub type of an attribute's object.
	template <class Fn, bool Pure, bool IsConstexpr = false, class Callbacks = void>
	class BytecodeBindEntry final : public BaseCallbackRegistryEntry<BaseBytecodeBindRegistryEntry, Callbacks>
	{
		using CallbackBase = BaseCallbackRegistryEntry<BaseBytecodeBindRegistryEntry, Callbacks>;
		using Traits = impl::FunctionTraits<Fn>;
		using Result = typename Traits::Result;
		using Call = typename impl::BindCallOf<Fn, typename Traits::Parameters>::Type;
		using OwnerAccess = typename Call::OwnerAccess;
		static constexpr bool HasReturns = !std::is_void_v<Result>;
		static_assert(std::is_same_v<typename impl::YieldConfigOf<typename Traits::Parameters>::Type, impl::NoYieldConfig>,
			"only waiting functions take yield options");
		using Returned = impl::BindResults<std::conditional_t<HasReturns, std::remove_const_t<Result>, int>>;
		static constexpr std::uint8_t ReturnCount = HasReturns ? Returned::Count : 0;
		static_assert(!std::is_same_v<std::remove_cvref_t<Result>, YieldReturn>, "a waiting function is bound with makeYieldBindEntry");

	public:
		BytecodeBindEntry(Fn function, sys::WStringView text, SourceDefinition&& source)
			: CallbackBase(std::in_place, Pure ? TargetType::Const : TargetType::Default, CallbackBase::GetWatchedAttributeSlot(),
				  impl::callbackWatchingData<Callbacks>(), std::move(source), MakeDeclaration(text)),
			  m_function(function)
		{
			this->MarkAsBind();
			if constexpr (IsConstexpr)
				this->MarkAsConstexpr();
			if constexpr (OwnerAccess::IsClassCall)
				this->SetClassCallMode(ClassCallMode::Always);
			const sys::WStringView name = this->GetName();
			if constexpr (OwnerAccess::IsClassCall)
			{
				if constexpr (HasReturns)
				{
					m_base.RegisterReturnDefaults(name, false, &ReturnDefaults);
					if constexpr (Pure && Returned::MaybeOnStack)
						m_base.RegisterReturnDefaults(name, true, &ReturnDefaultsStack);
				}
				NullCheckNative();
			}
			RegisterVariants<false>(name);
			if constexpr (OwnerAccess::IsClassCall)
				RegisterVariants<true>(name);
		}

		const impl::BytecodeBindEntryBase& GetBase() const noexcept { return m_base; }

		// A check of the call's own, run before each call is compiled; it
		// reports its compile errors and the call is compiled as usual.
		using CompileCheck = void (*)(CompilationContext& context);
		void SetCompileCheck(CompileCheck check) noexcept { m_compileCheck = check; }

	private:
		static Declaration MakeDeclaration(sys::WStringView text)
		{
			std::optional<BindTypeEntry> owner;
			if constexpr (OwnerAccess::IsClassCall)
				owner = BindTypeEntry{core::typeIdOf<std::remove_const_t<typename Call::Owner>*>(), false, false, true};
			const auto inputs = MakeInputTypes(owner ? &*owner : nullptr, static_cast<typename Traits::Parameters*>(nullptr));
			if constexpr (HasReturns)
			{
				const auto results = Returned::Types();
				return impl::makeBindDeclaration(text, InstanceName(), inputs.View(), {results.data(), ReturnCount}, Pure);
			}
			else
				return impl::makeBindDeclaration(text, InstanceName(), inputs.View(), {}, Pure);
		}

		template <class... Args>
		static impl::BindInputTypes<Args...> MakeInputTypes(const BindTypeEntry* owner, std::tuple<Args...>*)
		{
			return impl::BindInputTypes<Args...>(owner);
		}

		// The class's registered name names the object's pin.
		static sys::WStringView InstanceName()
		{
			if constexpr (OwnerAccess::IsClassCall)
			{
				static const sys::WStringView name = [] {
					const sys::WStringView registered = impl::getInstanceName(core::typeIdOf<std::remove_const_t<typename Call::Owner>*>());
					return registered.IsEmpty() ? sys::WStringView(u"instance") : registered;
				}();
				return name;
			}
			else
				return {};
		}

		static sys::StringView NullCheckNative()
		{
			static const sys::StringView name = impl::registerNullCheckNative(core::typeIdOf<std::remove_const_t<typename Call::Owner>*>());
			return name;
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
			// The captured function is the call's inline data: one wrapper per signature serves every function of it.
			auto wrapper = [function = m_function](const ExecutionState& state) noexcept(Call::IsNoExcept) { Wrap<Promoted>(function, *state.pStack); };
			const FunctorStackEffect effect{Call::ArgumentBytes + (Promoted ? 8u * ReturnCount : 0u), Promoted || !HasReturns ? 0u : Returned::StackSize};
			m_base.RegisterCall(NullChecked, Promoted, registerFunctor<>(impl::makeBindCallName(name, NullChecked, Promoted), wrapper, effect));
		}

		template <bool Promoted>
		static void Wrap(Fn function, Stack& stack)
		{
			if constexpr (!HasReturns)
				Call::CallWith(function, stack);
			else if constexpr (Promoted)
			{
				decltype(auto) result = Call::CallWith(function, stack);
				Returned::Construct(stack, std::forward<decltype(result)>(result));
			}
			else
				Returned::Push(stack, Call::CallWith(function, stack));
		}

		static void ReturnDefaults(const ExecutionState& state) { Returned::ConstructDefaults(*state.pStack); }
		static void ReturnDefaultsStack(const ExecutionState& state) { Returned::PushDefaults(*state.pStack); }

		void OnCompile(CompilationContext& context) const override
		{
			if (m_compileCheck)
				m_compileCheck(context);
			impl::BytecodeBindEntryBase::CompileParams params;
			params.hasReturns = HasReturns;
			params.member = OwnerAccess::IsMember;
			if constexpr (HasReturns)
				params.returnsOnStack = Returned::StoredOnStack();
			const auto writeArguments = [](BaseCompilationCallContext& call) { Call::WriteArguments(call, 0, true); };
			const auto writeNullCheck = [](BaseCompilationCallContext& call)
			{
				impl::compileAccessAttributeImpl(call, 0);
				if constexpr (OwnerAccess::IsClassCall)
					impl::writeCallNativeMember(call, NullCheckNative());
				return true;
			};
			const auto writeAfterCheck = [](BaseCompilationCallContext& call, bool) { Call::WriteArguments(call, 1, false); };
			params.writeArguments = writeArguments;
			if constexpr (OwnerAccess::IsClassCall)
			{
				params.writeNullCheck = writeNullCheck;
				params.writeArgumentsAfterCheck = writeAfterCheck;
			}
			m_base.ExecuteCompile(context, Pure, params);
		}

		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			if constexpr (requires { Callbacks::QueryReturnStorageType(context); })
				return Callbacks::QueryReturnStorageType(context);
			if (context.slot >= ReturnCount)
				throw std::out_of_range("invalid array<T, N> subscript");
			return m_returnStorage[context.slot];
		}

		// A constexpr binding whose attributes are all constant is called while compiling; otherwise nothing is folded.
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override
		{
			if constexpr (IsConstexpr && HasReturns && Call::CanFold)
			{
				Stack stack(Call::ArgumentBytes + 16);
				if (!Call::PushConstants(stack, [&](std::uint8_t slot) { return impl::queryConstexprAttribute(context, slot); }))
					return;
				if constexpr (ReturnCount == 1)
					impl::returnConstexprValue(context, core::Variable::FromValue(impl::toScriptValue(Call::CallWith(m_function, stack))));
				else
				{
					sys::Vector<core::Variable, std::uint8_t> values;
					Returned::ForEachValue(Call::CallWith(m_function, stack), [&](auto&& value) { values.EmplaceBack(core::Variable::FromValue(value)); });
					impl::returnConstexprValues(context, std::move(values));
				}
			}
			else
				(void)context;
		}

		impl::BytecodeBindEntryBase m_base;
		Fn m_function;
		std::array<AttributeStorageType, ReturnCount + 1> m_returnStorage{};
		CompileCheck m_compileCheck = nullptr;
	};

	namespace impl
	{
		// Polls a bound function's operation and, once it completes, writes
		// the used outputs into their targets in the waiting frame, found
		// again by their distance from the frame base (the frame moves while
		// it waits).
		template <class... Outputs>
		class BindYieldOperation final : public IYieldOperation
		{
			static_assert((isStackValue<Outputs> && ...), "outputs of waiting functions are stack values");

		public:
			// A target in the waiting frame is kept as its distance below the frame base, any other (an object's member) as its address.
			struct Target
			{
				std::ptrdiff_t frameOffset = 0;
				char* address = nullptr;
			};
			using Targets = std::array<Target, sizeof...(Outputs) + 1>;

			BindYieldOperation(YieldReturn&& operation, const Targets& targets)
				: m_operation(std::move(operation)), m_outputs{core::Variable(core::typeIdOf<Outputs>())...}, m_targets(targets)
			{
			}

			bool Poll(const ExecutionState& state) override
			{
				if (!m_operation.Poll(YieldOutputs(m_outputs.data(), static_cast<std::uint8_t>(sizeof...(Outputs))), state))
					return false;
				for (std::size_t n = 0; n < sizeof...(Outputs); ++n)
				{
					char* target = m_targets[n].address ? m_targets[n].address : m_targets[n].frameOffset ? state.pFrame - m_targets[n].frameOffset : nullptr;
					if (target)
						std::memcpy(target, m_outputs[n].GetDataPointer(), m_outputs[n].GetTypeId().SizeOf());
				}
				return true;
			}

		private:
			YieldReturn m_operation;
			std::array<core::Variable, sizeof...(Outputs) + 1> m_outputs;
			Targets m_targets;
		};
	}

	// The entry of a function that makes its script wait: it returns a
	// YieldReturn, and Outputs are the types of the outputs that the returned
	// operation writes when it finishes.
	//
	// A function whose first parameter is a yield configuration gets the
	// node's options (its command data) there. With a blocking option, a call
	// whose option is off still makes the function's request but goes on at
	// once: it calls the "_no_block" wrapper, which drops the returned
	// operation, and the node cannot yield.
	template <class Fn, class... Outputs>
	class BytecodeYieldBindEntry final : public BaseBytecodeBindRegistryEntry
	{
		using Traits = impl::FunctionTraits<Fn>;
		using Call = typename impl::BindCallOf<Fn, typename Traits::Parameters>::Type;
		using Operation = impl::BindYieldOperation<Outputs...>;
		using Config = typename impl::YieldConfigOf<typename Traits::Parameters>::Type;
		static constexpr bool HasOptions = !std::is_same_v<Config, impl::NoYieldConfig>;
		static constexpr bool HasBlockingOption = std::is_same_v<Config, YieldConfigBlocking> || std::is_same_v<Config, YieldConfigFull>;
		static constexpr std::uint8_t OutputCount = sizeof...(Outputs);
		static_assert(std::is_same_v<typename Traits::Result, YieldReturn>, "a waiting function returns a YieldReturn");
		static_assert(!Call::OwnerAccess::IsClassCall, "waiting functions are free functions or members of game systems");

	public:
		BytecodeYieldBindEntry(Fn function, sys::WStringView text, SourceDefinition&& source)
			: BaseBytecodeBindRegistryEntry(TargetType::Default, NO_WATCHED_SLOT, false, std::move(source), MakeDeclaration(text)),
			  m_function(function)
		{
			MarkAsBind();
			// With a blocking option, each node's option decides (QueryCanYieldDynamic).
			MarkCanYield(!HasBlockingOption);
			auto wrapper = [function = m_function](const ExecutionState& state) { Wrap(function, state); };
			// The operation's local and the output targets come before the arguments.
			const FunctorStackEffect effect{Call::ArgumentBytes + 8u * (OutputCount + 1u), 0};
			m_call = registerFunctor<>(impl::makeBindCallName(GetName(), false, true), wrapper, effect);
			if constexpr (HasBlockingOption)
			{
				auto noBlock = [function = m_function](const ExecutionState& state) { (void)Call::CallWith(function, *state.pStack); };
				m_noBlockCall = registerFunctor<>(impl::makeBindCallName(GetName(), false, true) + "_no_block", noBlock, FunctorStackEffect{Call::ArgumentBytes, 0});
			}
		}

	protected:
		sys::Pointer<BaseCommandData> OnCreateData() const override
		{
			if constexpr (HasOptions)
				return Config::MakeData();
			else
				return BaseBytecodeBindRegistryEntry::OnCreateData();
		}

		bool QueryCanYieldDynamic(YieldStateContext context) const override
		{
			if constexpr (HasBlockingOption)
			{
				const auto* data = static_cast<const BaseCommandData*>(context.data);
				return data == nullptr || Config::IsYielding(*data);
			}
			else
				return true;
		}

	private:
		static Declaration MakeDeclaration(sys::WStringView text)
		{
			const auto inputs = MakeInputTypes(static_cast<typename Traits::Parameters*>(nullptr));
			const ReturnBindTypeEntry outputs[] = {ReturnBindTypeEntry{core::typeIdOf<Outputs>(), false}..., {}};
			return impl::makeBindDeclaration(text, {}, inputs.View(), {outputs, OutputCount}, false);
		}

		template <class... Args>
		static impl::BindInputTypes<Args...> MakeInputTypes(std::tuple<Args...>*)
		{
			return impl::BindInputTypes<Args...>(nullptr);
		}

		static void Wrap(Fn function, const ExecutionState& state)
		{
			Stack& stack = *state.pStack;
			YieldReturn returned = Call::CallWith(function, stack);
			typename Operation::Targets targets{};
			for (std::uint8_t n = 0; n < OutputCount; ++n)
			{
				char* target = stack.Pop<char*>();
				if (target && stack.IsInStack(target))
					targets[n].frameOffset = state.pFrame - target;
				else
					targets[n].address = target;
			}
			auto** slot = stack.Pop<IYieldOperation**>();
			IYieldOperation* operation = new Operation(std::move(returned), targets);
			// A slot used again in a loop still holds the last round's operation.
			delete *slot;
			*slot = operation;
		}

		void OnCompile(CompilationContext& context) const override
		{
			CompilationCallContext call(context, context.BeginCall());
			if constexpr (HasBlockingOption)
				if (!Config::Get(call).blocking)
				{
					impl::writeYieldBindCall(call, false, YieldCompleteMode::Continue, false,
						[this](CompilationCallContext& target, const LocalLocation*)
						{
							Call::WriteArguments(target, 0, true);
							impl::writeCallFunctor(target.Generator(), m_noBlockCall.Create(), m_noBlockCall.GetName());
						});
					return;
				}
			impl::writeYieldBindCall(call, true, YieldCompleteMode::Continue, false,
				[this](CompilationCallContext& target, const LocalLocation* operation,
					sys::ArrayView<const std::optional<ReturnTarget>, std::uint8_t> returns)
				{
					BytecodeGenerator& generator = target.Generator();
					generator.WriteLoadAsRef(TargetLocation(*operation));
					for (std::uint8_t n = OutputCount; n-- > 0;)
					{
						if (n < returns.Size() && returns[n])
							generator.WriteLoadAsRef(returns[n]->location);
						else
							generator.WritePushDwordConst(0);
					}
					Call::WriteArguments(target, 0, true);
					impl::writeCallFunctor(generator, m_call.Create(), m_call.GetName());
				});
		}

		Fn m_function;
		FunctorCDataIdentity<> m_call;
		FunctorCDataIdentity<> m_noBlockCall;
	};

	// A new entry for the function, for registerEntry.
	// Pure: a node without execution pins. Constexpr: may be evaluated while compiling.
	// Callbacks: the entry's policy type (BytecodeBindEntry), void for none.
	template <bool Pure, bool Constexpr = false, class Callbacks = void, class Fn>
	sys::SharedPtr<RegistryEntry> makeBindEntry(Fn function, sys::WStringView text)
	{
		// A captureless lambda written at the registration site binds as its function.
		if constexpr (std::is_class_v<Fn>)
			return makeBindEntry<Pure, Constexpr, Callbacks>(+function, text);
		else
			return sys::SharedPtr<RegistryEntry>(new BytecodeBindEntry<Fn, Pure, Constexpr, Callbacks>(function, text, recordSourceDefinition()));
	}

	// A new entry for a function that returns a YieldReturn, for registerEntry.
	template <class... Outputs, class Fn>
	sys::SharedPtr<RegistryEntry> makeYieldBindEntry(Fn function, sys::WStringView text)
	{
		return sys::SharedPtr<RegistryEntry>(new BytecodeYieldBindEntry<Fn, Outputs...>(function, text, recordSourceDefinition()));
	}
}
