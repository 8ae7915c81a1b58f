#pragma once
// The type of a local in a script frame: the value type it holds and how it
// holds it. The kind decides the local's size in the frame and on the script
// stack, whether it is destroyed, and which instructions initialise, destroy,
// load, store, pop and copy it; compiler code asks the type instead of
// choosing instructions itself.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/Location.h"

#include <cstdint>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::event
{
	class BytecodeGenerator;
	struct ReturnTarget;

	enum class LocalVariableKind : std::uint8_t
	{
		Value = 0,
		// A pointer to a value of the type.
		Reference = 1,
		// An untyped 16-byte value (a delegate entry).
		Qword = 2,
		// A multiplex yield state.
		Multiplex = 3,
		// Owns the operation a waiting bound call returned.
		YieldOperation = 4,
	};

	struct LocalVariableType
	{
		// The empty type for kinds that carry none.
		core::TypeId type;
		LocalVariableKind kind = LocalVariableKind::Value;

		constexpr LocalVariableType() noexcept = default;
		constexpr LocalVariableType(core::TypeId valueType, LocalVariableKind localKind = LocalVariableKind::Value) noexcept
			: type(valueType), kind(localKind)
		{
		}
		static constexpr LocalVariableType MakeReference(core::TypeId valueType) noexcept
		{
			return LocalVariableType(valueType, LocalVariableKind::Reference);
		}
		static constexpr LocalVariableType MakeQword() noexcept { return LocalVariableType(core::TypeId(), LocalVariableKind::Qword); }
		static constexpr LocalVariableType MakeMultiplex() noexcept { return LocalVariableType(core::TypeId(), LocalVariableKind::Multiplex); }
		static constexpr LocalVariableType MakeYieldOperation() noexcept
		{
			return LocalVariableType(core::TypeId(), LocalVariableKind::YieldOperation);
		}

		// Bytes in the frame and on the script stack.
		std::uint32_t GetFrameSize() const noexcept;
		std::uint32_t GetStackSize() const;
		bool NeedsDestroy() const;
		// False only for a reference to a value that could be kept on the script stack.
		bool IsKeptByValue() const;
		// Values and references compare their types (not their kinds); the other kinds compare kinds.
		bool IsCompatibleWith(const LocalVariableType& other) const;

		void WriteInit(BytecodeGenerator& generator, const LocalLocation& location) const;
		// Multiplex and yield-operation locals are destroyed, references and qwords never.
		void WriteDestroy(BytecodeGenerator& generator, const LocalLocation& location) const;
		void WriteDestroyIfNeeded(BytecodeGenerator& generator, const LocalLocation& location) const;
		// A multiplex local loads its address.
		void WriteLoad(BytecodeGenerator& generator, const LocalLocation& location) const;
		// Not defined for multiplex and yield-operation locals (their instructions write them): nothing is written.
		void WriteStore(BytecodeGenerator& generator, const LocalLocation& location, bool move) const;
		void WritePop(BytecodeGenerator& generator) const;
		// A reference goes only into a local target (std::bad_variant_access otherwise, nothing written).
		void WriteStoreToTarget(BytecodeGenerator& generator, const ReturnTarget& target, bool move) const;
		// Copies the source local into the destination local of this type: a
		// reference destination receives the source's pointer (a reference
		// source) or its address (any other source).
		void WriteCopy(BytecodeGenerator& generator, const LocalLocation& source, const LocalVariableType& sourceType,
					   const LocalLocation& destination, bool move) const;

		// The kind byte, then for values and references the type.
		void Serialize(file::OutFileStream& stream) const;
		// A kind byte past the end reads as 0.
		static LocalVariableType Deserialize(file::InFileStream& stream);

		friend constexpr bool operator==(const LocalVariableType& a, const LocalVariableType& b) noexcept
		{
			return a.type == b.type && a.kind == b.kind;
		}
	};

	// One local of a unit as the compiler declared it, in declaration order.
	struct LocalDeclaration
	{
		LocalLocation location;
		LocalVariableType type;
		// 1 once the local entered the argument or method-variable list or was marked.
		std::uint8_t recorded = 0;
	};
}
