#pragma once
// The functor symbols of the six array operations that deliver their result
// straight into a place chosen when the node is compiled: MakeArray,
// AppendArrayElementUnique, PopArrayElement, RemoveArrayIndex (into the
// node's return target, the last three also without one) and GetSubArray,
// ShuffleArray (into a fresh frame slot).
//
// A symbol turns a call's parameters into a call entry whose callable is
// one of the call records of ArrayResultTargets.h: the target form and init
// flag pick the record's class, so the routine that runs dispatches on
// nothing. The record is the call's inline data: its fields are filled when
// the code is written (a frame offset after fix-up, a static variable's
// section index and offset as they are then), zero-filled to one or two
// 8-byte words; the routine's address follows it.
//
// Block data of a call, after the symbol's name: a presence byte and the
// return target when present (result-optional operations); the return
// target and the element count byte (MakeArray); the frame slot
// (GetSubArray, ShuffleArray).

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Nodes/ArrayResultTargets.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <variant>

namespace vl::event
{
	// The parameters of a MakeArray call: its target and how many element inputs it has.
	struct ArrayMakeParams
	{
		ReturnTarget target;
		std::uint8_t count = 0;
	};

	// The parameters of the result-optional operations: no target when the output is unused.
	using ArrayResultParams = std::optional<ReturnTarget>;

	namespace impl
	{
		// The place of a call without target.
		struct ArrayNoLocation
		{
		};

		// The resolved target a record carries for a location form.
		inline ArrayLocalTarget arrayRecordTarget(const LocalLocation& location) noexcept { return ArrayLocalTarget{location.GetOffset()}; }
		inline ArrayIndirectTarget arrayRecordTarget(const IndirectLocation& location) noexcept { return ArrayIndirectTarget{location.offset}; }
		inline ArrayThisTarget arrayRecordTarget(const ThisLocation& location) noexcept { return ArrayThisTarget{location.offset}; }
		// The section's index and the variable's offset as they are when the code is written.
		inline ArrayStaticTarget arrayRecordTarget(const StaticLocation& location) noexcept
		{
			return ArrayStaticTarget{location.variable->GetSection().GetIndex(), location.variable->GetOffset() + location.offset};
		}
		inline ArrayNoTarget arrayRecordTarget(ArrayNoLocation) noexcept { return {}; }

		template <class Location>
		using ArrayTargetOf = decltype(arrayRecordTarget(std::declval<const Location&>()));

		// One array call: the record class `Call`, built from the captured
		// location (and element count) whenever the call is written.
		template <class Call, class Location, bool Raises>
		class ArrayFunctorImpl final : public IFunctorImpl
		{
			static_assert(std::is_trivially_copyable_v<Call> && sizeof(Call) <= 16 && alignof(Call) <= 8);

		public:
			ArrayFunctorImpl(const Location& location, std::uint8_t count) noexcept : m_location(location), m_count(count) {}

			std::uint8_t GetInlineMode() const noexcept override { return sizeof(Call) <= 8 ? 1 : 2; }
			bool CanThrow() const noexcept override { return Raises; }
			void Fixup(BytecodeFixupStream& stream) override
			{
				if constexpr (std::is_same_v<Location, LocalLocation>)
					m_location.Fixup(stream.GetFixups());
			}
			// The record zero-filled to its words, then the routine's address.
			void Write(BytecodeProcessStream& stream) const override
			{
				const std::uint32_t size = GetInlineMode() == 1 ? 8 : 16;
				if (BytecodePreprocessStream* preprocess = stream.TryGetPreprocess())
					preprocess->AddCode(size);
				else
				{
					char* words = stream.GetOutput().AddDataImpl(size);
					std::memset(words, 0, size);
					WriteRecord(words);
				}
				stream.Write(reinterpret_cast<std::uint64_t>(&call));
			}
			void Format(BytecodeFormatStream&) const override {}
			void CompileJIT(JitGenerator& generator) const override
			{
				compileJITCallFunctorInline(generator, &call,
					core::Action<const CDataEvaluationContext&, char*>::Bind<&ArrayFunctorImpl::WriteInline>(this),
					static_cast<std::uint8_t>(sizeof(Call)));
			}
			void SetFormatSource(FunctorFormatSource) override {}

			const Location& GetLocation() const noexcept { return m_location; }

		private:
			void WriteInline(const CDataEvaluationContext&, char* destination) const { WriteRecord(destination); }

			void WriteRecord(char* destination) const
			{
				Call record;
				// Padding and the body byte stay zero, so equal calls give equal bytes.
				std::memset(static_cast<void*>(&record), 0, sizeof(Call));
				record.target = arrayRecordTarget(m_location);
				if constexpr (requires { record.count; })
					record.count = m_count;
				std::memcpy(destination, &record, sizeof(Call));
			}

			static void call(const void* data, const ExecutionState& state)
			{
				alignas(Call) unsigned char copy[sizeof(Call)];
				std::memcpy(copy, data, sizeof(Call));
				(*std::launder(reinterpret_cast<const Call*>(copy)))(state);
			}

			Location m_location;
			std::uint8_t m_count;
		};

		void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const ArrayResultParams& params);
		void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const ArrayMakeParams& params);
		void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const LocalLocation& params);
		ArrayResultParams readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<ArrayResultParams>);
		ArrayMakeParams readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<ArrayMakeParams>);
		LocalLocation readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<LocalLocation>);
		// In the instruction's line: the target ("[INIT]" when initialised), the count.
		void formatArrayFunctorParams(BytecodeFormatStream& stream, const ArrayResultParams& params);
		void formatArrayFunctorParams(BytecodeFormatStream& stream, const ArrayMakeParams& params);
		void formatArrayFunctorParams(BytecodeFormatStream& stream, const LocalLocation& params);
		// The range check's parameter: a constant array's size.
		void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const std::int32_t& size);
		std::int32_t readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<std::int32_t>);
		void formatArrayFunctorParams(BytecodeFormatStream& stream, const std::int32_t& size);

		inline void fixupArrayFunctorParams(ArrayResultParams& params, LocationFixups fixups) noexcept
		{
			if (params)
				params->Fixup(fixups);
		}
		inline void fixupArrayFunctorParams(ArrayMakeParams& params, LocationFixups fixups) noexcept { params.target.Fixup(fixups); }
		inline void fixupArrayFunctorParams(LocalLocation& params, LocationFixups fixups) noexcept { params.Fixup(fixups); }
		inline void fixupArrayFunctorParams(std::int32_t&, LocationFixups) noexcept {}

		// The entry a call instruction owns: the parameters in their block-data form and the call.
		template <class Params>
		class ArrayFunctorEntry final : public IFunctorEntry
		{
		public:
			ArrayFunctorEntry(sys::Pointer<IFunctorImpl> callable, Params params) : m_pImpl(std::move(callable)), m_params(std::move(params)) {}

			std::uint8_t GetInlineMode() const noexcept override { return m_pImpl->GetInlineMode(); }
			bool CanThrow() const noexcept override { return m_pImpl->CanThrow(); }
			void Fixup(BytecodeFixupStream& stream) override
			{
				fixupArrayFunctorParams(m_params, stream.GetFixups());
				m_pImpl->Fixup(stream);
			}
			void Write(BytecodeProcessStream& stream) const override { m_pImpl->Write(stream); }
			void Serialize(BytecodeSerializeStream& stream) const override { serializeArrayFunctorParams(stream, m_params); }
			void Format(BytecodeFormatStream& stream) const override { formatArrayFunctorParams(stream, m_params); }
			void CompileJIT(JitGenerator& generator) const override { m_pImpl->CompileJIT(generator); }

			const Params& GetParams() const noexcept { return m_params; }
			const IFunctorImpl& GetCallable() const noexcept { return *m_pImpl; }

		private:
			sys::Pointer<IFunctorImpl> m_pImpl;
			Params m_params;
		};
	}

	// The registered symbol of one operation and element type.
	template <class Params>
	class ArrayFunctorSymbol final : public BaseFunctorSymbolEntry
	{
	public:
		using Maker = sys::Pointer<impl::IFunctorImpl> (*)(const Params&);

		ArrayFunctorSymbol(Maker maker, FunctorStackEffect effect) noexcept : BaseFunctorSymbolEntry(effect), m_maker(maker) {}

		sys::Pointer<IFunctorEntry> CreateEntry(BytecodeDeserializeStream& stream) const override
		{
			return Create(impl::readArrayFunctorParams(stream, std::type_identity<Params>()));
		}

		// The entry of a call compiled now. A target whose location was
		// emptied throws std::bad_variant_access before anything is made.
		sys::Pointer<IFunctorEntry> Create(Params params) const
		{
			sys::Pointer<impl::IFunctorImpl> callable = m_maker(params);
			return sys::Pointer<IFunctorEntry>(new impl::ArrayFunctorEntry<Params>(std::move(callable), std::move(params)));
		}

	private:
		Maker m_maker;
	};

	namespace impl
	{
		// The record class of each target form and init flag, picked once per call.
		template <class T, ArrayResultOperation Operation>
		sys::Pointer<IFunctorImpl> makeArrayResultFunctor(const ArrayResultParams& params)
		{
			// Only the search-and-append cannot fail in its routine.
			constexpr bool raises = Operation != ArrayResultOperation::AppendElementUnique;
			if (!params)
				return sys::Pointer<IFunctorImpl>(
					new ArrayFunctorImpl<ArrayResultCall<T, Operation, ArrayNoTarget, false>, ArrayNoLocation, raises>(ArrayNoLocation{}, 0));
			return std::visit(
				[](const auto& resolved)
				{
					using Resolved = std::remove_cvref_t<decltype(resolved)>;
					using Location = std::remove_cvref_t<decltype(resolved.location)>;
					using Call = ArrayResultCall<T, Operation, ArrayTargetOf<Location>, Resolved::IsInit>;
					return sys::Pointer<IFunctorImpl>(new ArrayFunctorImpl<Call, Location, raises>(resolved.location, 0));
				},
				params->Resolve());
		}

		template <class T>
		sys::Pointer<IFunctorImpl> makeArrayMakeFunctor(const ArrayMakeParams& params)
		{
			return std::visit(
				[&](const auto& resolved)
				{
					using Resolved = std::remove_cvref_t<decltype(resolved)>;
					using Location = std::remove_cvref_t<decltype(resolved.location)>;
					using Call = ArrayMakeCall<T, ArrayTargetOf<Location>, Resolved::IsInit>;
					return sys::Pointer<IFunctorImpl>(new ArrayFunctorImpl<Call, Location, false>(resolved.location, params.count));
				},
				params.target.Resolve());
		}

		// GetSubArray (raises on bad bounds) or ShuffleArray.
		template <class T, bool Shuffled>
		sys::Pointer<IFunctorImpl> makeArrayLocalFunctor(const LocalLocation& slot)
		{
			return sys::Pointer<IFunctorImpl>(new ArrayFunctorImpl<ArrayLocalCall<T, Shuffled>, LocalLocation, !Shuffled>(slot, 0));
		}
	}
}
