#pragma once
// The template family every functor is built from.
//
// A symbol (FunctorCDataType<Params...>::FunctorSymbolEntryGenerator<Lambda>)
// is registered by name and holds the functor's lambda with its captured
// data. For each call it builds a call entry (impl::FunctorEntry), which keeps
// the call's parameters in their block-data form, and a callable, which
// writes the call into code and compiles it:
//
// - Without parameters the lambda itself is the callable's data and travels
//   inside the instruction (impl::FunctorInlineImpl): its captured bytes (at
//   most 16, trivially copyable) are the call's data, and the call runs
//   `lambda(state)`.
// - A lambda that takes the parameters (and not the state) makes such an
//   inline callable from them: `lambda(params...)` returns it. A callable
//   with a `Fixup(LocationFixups)` member gets the call's location fix-ups.
// - Otherwise the call's data is a constant-data entry
//   (impl::FunctorCDataImpl): the lambda's captured bytes followed by the
//   resolved parameters, shared by equal calls of a block. The call runs
//   `lambda(state, resolved...)`, where a parameter with a resolved form (an
//   init flag, a target with its init flag) arrives as the alternative it
//   holds, so that the lambda picks its code path at compile time.
//
// The call function that code calls is a plain function per callable type,
// given the data's address and the execution state.

#include "engine/Event/Binding/FunctorArguments.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Jit/JitFunctorHooks.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vl::event
{
	struct ExecutionState;

	namespace impl
	{
		// Lists a call entry's parameters under its constant in a listing.
		using FunctorFormatSource = core::Delegate<sys::Generator<CDataFormatEntry>, BytecodeFormatStream&>;

		class IFunctorImpl
		{
		public:
			virtual ~IFunctorImpl() = default;
			virtual std::uint8_t GetInlineMode() const noexcept = 0;
			virtual bool CanThrow() const noexcept = 0;
			virtual void Fixup(BytecodeFixupStream& stream) = 0;
			virtual void Write(BytecodeProcessStream& stream) const = 0;
			virtual void Format(BytecodeFormatStream& stream) const = 0;
			virtual void CompileJIT(JitGenerator& generator) const = 0;
			virtual void SetFormatSource(FunctorFormatSource source) = 0;
		};

		template <class Lambda, class... Params>
		class BaseFunctorImpl : public IFunctorImpl
		{
		public:
			explicit BaseFunctorImpl(const Lambda& lambda, const Params&... params) : m_lambda(lambda), m_params(params...) {}

			bool CanThrow() const noexcept override { return !std::is_nothrow_invocable_v<const Lambda&, const ExecutionState&, const Params&...>; }
			void Fixup(BytecodeFixupStream& stream) override
			{
				std::apply([&](auto&... params) { (fixupFunctorValue(params, stream.GetFixups()), ...); }, m_params);
			}
			// The data operand, then the call function's address.
			void Write(BytecodeProcessStream& stream) const override
			{
				WriteData(stream);
				stream.Write(reinterpret_cast<std::uint64_t>(GetCallFunction()));
			}
			virtual void WriteData(BytecodeProcessStream& stream) const = 0;
			virtual JitFunctorMember GetCallFunction() const noexcept = 0;

			const std::tuple<Params...>& GetParams() const noexcept { return m_params; }

		protected:
			Lambda m_lambda;
			std::tuple<Params...> m_params;
		};

		template <class Lambda>
		class FunctorInlineImpl final : public BaseFunctorImpl<Lambda>
		{
			static_assert(std::is_trivially_copyable_v<Lambda> && sizeof(Lambda) <= 16 && alignof(Lambda) <= 8,
						  "inline functor data is at most two words of plain bytes");

		public:
			explicit FunctorInlineImpl(const Lambda& lambda) : BaseFunctorImpl<Lambda>(lambda) {}

			std::uint8_t GetInlineMode() const noexcept override { return sizeof(Lambda) <= 8 ? 1 : 2; }
			void Fixup(BytecodeFixupStream& stream) override
			{
				if constexpr (requires(Lambda& lambda, LocationFixups fixups) { lambda.Fixup(fixups); })
					this->m_lambda.Fixup(stream.GetFixups());
			}
			// The parameters are listed by the entry, in the instruction's own line.
			void Format(BytecodeFormatStream&) const override {}
			void SetFormatSource(FunctorFormatSource) override {}
			void WriteData(BytecodeProcessStream& stream) const override
			{
				const std::uint32_t size = GetInlineMode() == 1 ? 8 : 16;
				if (BytecodePreprocessStream* preprocess = stream.TryGetPreprocess())
				{
					preprocess->AddCode(size);
					return;
				}
				char* words = stream.GetOutput().AddDataImpl(size);
				std::memset(words, 0, size);
				WriteInline(stream.GetOutput(), words);
			}
			void CompileJIT(JitGenerator& generator) const override
			{
				compileJITCallFunctorInline(generator, &call, core::Action<const CDataEvaluationContext&, char*>::Bind<&FunctorInlineImpl::WriteInline>(this),
											static_cast<std::uint8_t>(sizeof(Lambda)));
			}
			JitFunctorMember GetCallFunction() const noexcept override { return &call; }

			// The captured bytes as they are when the code is written.
			void WriteInline(const CDataEvaluationContext&, char* destination) const { std::memcpy(destination, &this->m_lambda, sizeof(Lambda)); }

		private:
			static void call(const void* data, const ExecutionState& state)
			{
				alignas(Lambda) unsigned char copy[sizeof(Lambda)];
				std::memcpy(copy, data, sizeof(Lambda));
				(*std::launder(reinterpret_cast<const Lambda*>(copy)))(state);
			}
		};

		// The payload of a constant-data call: the lambda's captured data and the resolved parameters.
		template <class Lambda, class... Params>
		struct FunctorPayload
		{
			[[no_unique_address]] Lambda lambda;
			std::tuple<Params...> params;
		};

		template <class Lambda, class... Params>
		class FunctorCDataImpl final : public BaseFunctorImpl<Lambda, Params...>, public CDataEntry<FunctorCDataImpl<Lambda, Params...>>
		{
			using Payload = FunctorPayload<Lambda, Params...>;
			static_assert(alignof(Payload) <= 8, "constant data is at most 8-byte aligned");

		public:
			explicit FunctorCDataImpl(const Lambda& lambda, const Params&... params) : BaseFunctorImpl<Lambda, Params...>(lambda, params...) {}

			using BaseFunctorImpl<Lambda, Params...>::Write;

			std::uint8_t GetInlineMode() const noexcept override { return 0; }
			// Sizing pass: laid out (equal calls share one payload); output pass: the 8-byte reference.
			void WriteData(BytecodeProcessStream& stream) const override { stream.WriteCData(*this); }
			void Format(BytecodeFormatStream& stream) const override { stream.WriteCData(*this, {}); }
			void CompileJIT(JitGenerator& generator) const override { compileJITCallFunctor(generator, &call, *this); }
			void SetFormatSource(FunctorFormatSource source) override { m_formatSource = source; }
			JitFunctorMember GetCallFunction() const noexcept override { return &call; }

			std::uint32_t GetSize() const noexcept override { return static_cast<std::uint32_t>(sizeof(Payload)); }
			void Write(const CDataEvaluationContext&, char* target) const override { new (target) Payload{this->m_lambda, this->m_params}; }
			bool HasDestroyAction() const noexcept override { return !std::is_trivially_destructible_v<Payload>; }
			void Destroy(char* target) const noexcept override { destroyPayload(target); }
			// The payload releases itself: the block may outlive this entry.
			core::Action<char*> GetDestroyAction() const noexcept override
			{
				if constexpr (std::is_trivially_destructible_v<Payload>)
					return {};
				else
					return core::Action<char*>(&destroyPayload);
			}
			const char* GetLabel() const noexcept override { return "CFUNCTOR"; }
			sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override
			{
				if (m_formatSource)
					return m_formatSource(stream);
				return BaseCDataEntry::EnumFormatEntries(stream);
			}

		protected:
			std::uint64_t GetContentHash() const noexcept override
			{
				std::uint64_t hash = 0;
				if constexpr (!std::is_empty_v<Lambda>)
					hash = fnv1a(&this->m_lambda, sizeof(Lambda));
				std::apply([&](const auto&... params) { ((hash = combineHash(hash, hashFunctorValue(params))), ...); }, this->m_params);
				return hash;
			}
			bool EqualsTyped(const FunctorCDataImpl& other) const override
			{
				if constexpr (!std::is_empty_v<Lambda>)
					if (std::memcmp(&this->m_lambda, &other.m_lambda, sizeof(Lambda)) != 0)
						return false;
				return equalParams(other, std::index_sequence_for<Params...>());
			}

		private:
			template <std::size_t... I>
			bool equalParams(const FunctorCDataImpl& other, std::index_sequence<I...>) const noexcept
			{
				return (equalFunctorValue(std::get<I>(this->m_params), std::get<I>(other.m_params)) && ...);
			}

			static void destroyPayload(char* target) noexcept { std::destroy_at(reinterpret_cast<Payload*>(target)); }

			static void call(const void* data, const ExecutionState& state)
			{
				const Payload& payload = *static_cast<const Payload*>(data);
				std::apply([&](const auto&... params) { payload.lambda(state, params...); }, payload.params);
			}

			FunctorFormatSource m_formatSource;
		};

		template <class... Params>
		class FunctorEntry final : public IFunctorEntry
		{
		public:
			FunctorEntry(sys::Pointer<IFunctorImpl> callable, Params... params) : m_pImpl(std::move(callable)), m_params(std::move(params)...)
			{
				m_pImpl->SetFormatSource(FunctorFormatSource::Bind<&FunctorEntry::EnumFormatEntries>(this));
			}
			// The callable keeps this entry's address.
			FunctorEntry(const FunctorEntry&) = delete;
			FunctorEntry& operator=(const FunctorEntry&) = delete;

			std::uint8_t GetInlineMode() const noexcept override { return m_pImpl->GetInlineMode(); }
			bool CanThrow() const noexcept override { return m_pImpl->CanThrow(); }
			void Fixup(BytecodeFixupStream& stream) override
			{
				std::apply([&](auto&... params) { (fixupFunctorValue(params, stream.GetFixups()), ...); }, m_params);
				m_pImpl->Fixup(stream);
			}
			void Write(BytecodeProcessStream& stream) const override { m_pImpl->Write(stream); }
			void Serialize(BytecodeSerializeStream& stream) const override
			{
				std::apply([&](const auto&... params) { (FunctorArgumentHelper<Params>::Serialize(stream, params), ...); }, m_params);
			}
			// Parameters of inline calls stand in the instruction's line; those
			// of constant-data calls under the call's constant.
			void Format(BytecodeFormatStream& stream) const override
			{
				if (m_pImpl->GetInlineMode() != 0)
					std::apply([&](const auto&... params) { (FunctorArgumentHelper<Params>::Format(stream, params), ...); }, m_params);
				m_pImpl->Format(stream);
			}
			void CompileJIT(JitGenerator& generator) const override { m_pImpl->CompileJIT(generator); }

			const std::tuple<Params...>& GetParams() const noexcept { return m_params; }
			const IFunctorImpl& GetCallable() const noexcept { return *m_pImpl; }

			sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream&) const
			{
				std::vector<CDataFormatEntry> lines;
				std::apply([&](const auto&... params) { (lines.emplace_back(FunctorArgumentHelper<Params>::Name, FunctorArgumentHelper<Params>::FormatValue(params)), ...); },
						   m_params);
				for (const CDataFormatEntry& line : lines)
					co_yield line;
			}

		private:
			sys::Pointer<IFunctorImpl> m_pImpl;
			std::tuple<Params...> m_params;
		};

		template <class T>
		struct IsVariant : std::false_type
		{
		};
		template <class... T>
		struct IsVariant<std::variant<T...>> : std::true_type
		{
		};

		// Calls `make` with every value, each variant replaced by the alternative it holds.
		template <class Make>
		sys::Pointer<IFunctorImpl> visitResolved(const Make& make)
		{
			return make();
		}
		template <class Make, class First, class... Rest>
		sys::Pointer<IFunctorImpl> visitResolved(const Make& make, const First& first, const Rest&... rest)
		{
			if constexpr (IsVariant<First>::value)
				return std::visit(
					[&](const auto& held) { return visitResolved([&](const auto&... others) { return make(held, others...); }, rest...); }, first);
			else
				return visitResolved([&](const auto&... others) { return make(first, others...); }, rest...);
		}
	}

	template <class... Params>
	struct FunctorCDataType
	{
		class FunctorSymbolEntry : public BaseFunctorSymbolEntry
		{
		public:
			using BaseFunctorSymbolEntry::BaseFunctorSymbolEntry;

			// The parameters in declaration order, each read by its type's reader.
			sys::Pointer<IFunctorEntry> CreateEntry(BytecodeDeserializeStream& stream) const override
			{
				std::tuple<Params...> params{FunctorArgumentHelper<Params>::Deserialize(stream)...};
				return std::apply([&](Params&... values) { return Create(std::move(values)...); }, params);
			}

			// The entry of a call compiled now.
			sys::Pointer<IFunctorEntry> Create(Params... params) const
			{
				sys::Pointer<impl::IFunctorImpl> callable = MakeImpl(params...);
				return sys::Pointer<IFunctorEntry>(new impl::FunctorEntry<Params...>(std::move(callable), std::move(params)...));
			}

			virtual sys::Pointer<impl::IFunctorImpl> MakeImpl(const Params&... params) const = 0;
		};

		template <class Lambda>
		class FunctorSymbolEntryGenerator final : public FunctorSymbolEntry
		{
		public:
			FunctorSymbolEntryGenerator(Lambda lambda, FunctorStackEffect effect) : FunctorSymbolEntry(effect), m_lambda(std::move(lambda)) {}

			sys::Pointer<impl::IFunctorImpl> MakeImpl(const Params&... params) const override
			{
				if constexpr (sizeof...(Params) == 0)
					return sys::Pointer<impl::IFunctorImpl>(new impl::FunctorInlineImpl<Lambda>(m_lambda));
				else if constexpr (std::is_invocable_v<const Lambda&, const Params&...>)
				{
					using Callable = std::remove_cvref_t<std::invoke_result_t<const Lambda&, const Params&...>>;
					return sys::Pointer<impl::IFunctorImpl>(new impl::FunctorInlineImpl<Callable>(m_lambda(params...)));
				}
				else
					return impl::visitResolved(
						[&](const auto&... resolved)
						{
							using Callable = impl::FunctorCDataImpl<Lambda, std::remove_cvref_t<decltype(resolved)>...>;
							return sys::Pointer<impl::IFunctorImpl>(new Callable(m_lambda, resolved...));
						},
						impl::resolveFunctorArgument(params)...);
			}

		private:
			Lambda m_lambda;
		};
	};

	// A registered functor's name, typed by its parameter list.
	template <class... Params>
	class FunctorCDataIdentity
	{
	public:
		constexpr FunctorCDataIdentity() noexcept = default;
		explicit constexpr FunctorCDataIdentity(sys::StringView name) noexcept : m_name(name) {}

		sys::StringView GetName() const noexcept { return m_name; }
		// The entry of a call compiled now; throws std::logic_error when the
		// name is registered with another parameter list.
		sys::Pointer<IFunctorEntry> Create(Params... params) const
		{
			using Symbol = typename FunctorCDataType<Params...>::FunctorSymbolEntry;
			const auto* symbol = dynamic_cast<const Symbol*>(SymbolRegistry::GetFunctor(m_name).entry.Get());
			if (!symbol)
				throw std::logic_error("The functor '" + m_name.ToString() + "' takes other parameters.");
			return symbol->Create(std::move(params)...);
		}

	private:
		sys::StringView m_name;
	};

	// Registers the functor under its name (a name taken before keeps its first functor).
	template <class... Params, class Lambda>
	FunctorCDataIdentity<Params...> registerFunctor(std::string name, Lambda lambda, FunctorStackEffect effect)
	{
		using Symbol = typename FunctorCDataType<Params...>::template FunctorSymbolEntryGenerator<Lambda>;
		sys::Pointer<BaseFunctorSymbolEntry> symbol(new Symbol(std::move(lambda), effect));
		return FunctorCDataIdentity<Params...>(SymbolRegistry::RegisterFunctorImpl(std::move(name), std::move(symbol)));
	}
}
