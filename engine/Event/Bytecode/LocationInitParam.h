#pragma once
// Where a binding puts a value, with whether the place is being initialised
// rather than assigned; and the same resolved to one concrete location form,
// so that binding templates pick their code path at compile time.

#include "engine/Event/Bytecode/Location.h"

#include <cstdint>
#include <variant>

namespace vl::event
{
	class BytecodeSerializeStream;
	class BytecodeDeserializeStream;

	template <class Location, bool Init>
	struct LocationInitResolvedParam
	{
		static constexpr bool IsInit = Init;
		Location location;
	};

	// The alternative (form + 4 x init): local, indirect, this, static; first assigning, then initialising.
	using ResolvedLocationInitParam =
		std::variant<LocationInitResolvedParam<LocalLocation, false>, LocationInitResolvedParam<IndirectLocation, false>,
					 LocationInitResolvedParam<ThisLocation, false>, LocationInitResolvedParam<StaticLocation, false>,
					 LocationInitResolvedParam<LocalLocation, true>, LocationInitResolvedParam<IndirectLocation, true>,
					 LocationInitResolvedParam<ThisLocation, true>, LocationInitResolvedParam<StaticLocation, true>>;

	namespace impl
	{
		ResolvedLocationInitParam resolveLocationInitParam(const TargetLocation& location, bool init);
	}

	struct TargetLocationInitParam
	{
		TargetLocation location;
		std::uint8_t init = 0;

		void Fixup(LocationFixups fixups) noexcept { location.Fixup(fixups); }
		// The location, then the init flag.
		void Serialize(BytecodeSerializeStream& stream) const;
		static TargetLocationInitParam Deserialize(BytecodeDeserializeStream& stream);
		ResolvedLocationInitParam Resolve() const { return impl::resolveLocationInitParam(location, init != 0); }
	};

	// A call's return target: the first and third flags belong to call
	// compilation and are carried through unchanged.
	struct ReturnTarget
	{
		TargetLocation location;
		std::uint8_t first = 0;
		std::uint8_t init = 0;
		std::uint8_t third = 0;

		void Fixup(LocationFixups fixups) noexcept { location.Fixup(fixups); }
		// The three flags, then the location.
		void Serialize(BytecodeSerializeStream& stream) const;
		static ReturnTarget Deserialize(BytecodeDeserializeStream& stream);
		ResolvedLocationInitParam Resolve() const { return impl::resolveLocationInitParam(location, init != 0); }
	};
}
