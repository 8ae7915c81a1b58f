#pragma once
// The instruction families most instruction kinds are made of: a fixed
// opcode with no operands, one location, one variable, one frame slot, one
// member offset, one label, one immediate, one constant in constant data, or
// a size that selects the opcode.

#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "sdk/System/Format.h"

#include <cstdint>

namespace vl::event
{
	namespace impl
	{
		// "<OPCODE: N>", the name of instructions read back without a name of their own.
		sys::StringView opcodeName(std::uint8_t opcode);
	}

	template <std::uint8_t N>
	class FixedInstruction : public FixedOpcodeInstruction
	{
	public:
		FixedInstruction() : FixedOpcodeInstruction(toOpCode(N), impl::opcodeName(N)) {}
		explicit FixedInstruction(sys::StringView name) noexcept : FixedOpcodeInstruction(toOpCode(N), name) {}
	};

	// No operands; F is the notify flag.
	template <std::uint8_t N, bool F, const char* NAME>
	class EmptyInstruction : public FixedInstruction<N>
	{
	public:
		EmptyInstruction() : FixedInstruction<N>(NAME) { this->SetNotify(F); }
	};

	namespace impl
	{
		template <std::uint8_t N, std::uint8_t SIZE, const char* NAME>
		class ReadInstruction : public EmptyInstruction<N, false, NAME>
		{
		public:
			static constexpr std::uint8_t Size = SIZE;
		};

		template <std::uint8_t N, std::uint8_t SIZE, const char* NAME>
		class CopyPrimitiveInstruction : public EmptyInstruction<N, false, NAME>
		{
		public:
			static constexpr std::uint8_t Size = SIZE;
		};

		template <std::uint8_t N, std::uint8_t SIZE, const char* NAME>
		class LoadArrayPrimitiveInstruction : public EmptyInstruction<N, true, NAME>
		{
		public:
			static constexpr std::uint8_t Size = SIZE;
		};

		template <std::uint8_t N, class T, const char* NAME>
		class StoreArrayPrimitiveInstruction : public EmptyInstruction<N, true, NAME>
		{
		public:
			using ValueType = T;
		};
	}

	// The location's form: 0 local, 1 indirect, 2 this, 3 static.
	inline std::uint8_t formOf(const TargetLocation& location) noexcept { return static_cast<std::uint8_t>(location.GetType()); }
	inline bool isThis(const TargetVariableLocation& location) noexcept { return std::holds_alternative<ThisLocation>(location.GetStorage()); }

	// One location; the opcode follows its form (234: the family has no such form).
	template <std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D, const char* NAME>
	class FixedLocationInstruction : public FixedOpcodeInstruction
	{
	public:
		static constexpr std::uint8_t OpcodeFor(std::uint8_t form) noexcept { return form == 0 ? A : form == 1 ? B : form == 2 ? C : D; }

		explicit FixedLocationInstruction(const TargetLocation& location)
			: FixedOpcodeInstruction(toOpCode(OpcodeFor(formOf(location))), NAME), m_location(location)
		{
			AddComposite(&m_location);
		}
		const TargetLocation& GetLocation() const noexcept { return m_location.GetLocation(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			const TargetLocation location = readTargetLocation(stream);
			if (OpcodeFor(formOf(location)) == fromOpCode(OpCodes::Invalid))
				BytecodeDeserializeStream::Refuse(sys::format("{} has no location form {}", sys::StringView(NAME), formOf(location)));
			return sys::Pointer<BaseInstruction>(new FixedLocationInstruction(location));
		}

	private:
		LocationInstructionComposite m_location;
	};

	// One script variable: a frame slot (opcode A) or a member of the current object (B).
	template <std::uint8_t A, std::uint8_t B, const char* NAME>
	class FixedVariableLocationInstruction : public FixedOpcodeInstruction
	{
	public:
		explicit FixedVariableLocationInstruction(const TargetVariableLocation& location)
			: FixedOpcodeInstruction(toOpCode(isThis(location) ? B : A), NAME), m_location(location)
		{
			AddComposite(&m_location);
		}
		const TargetVariableLocation& GetLocation() const noexcept { return m_location.GetLocation(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new FixedVariableLocationInstruction(TargetVariableLocation::Deserialize(stream)));
		}

	private:
		VariableLocationInstructionComposite m_location;
	};

	template <std::uint8_t N, const char* NAME>
	class FixedLocalInstruction : public FixedInstruction<N>
	{
	public:
		explicit FixedLocalInstruction(const LocalLocation& location) : FixedInstruction<N>(NAME), m_location(location)
		{
			this->AddComposite(&m_location);
		}
		const LocalLocation& GetLocation() const noexcept { return m_location.GetLocation(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new FixedLocalInstruction(LocalLocation::Deserialize(stream)));
		}

	private:
		LocalInstructionComposite m_location;
	};

	template <std::uint8_t N, const char* NAME>
	class FixedThisInstruction : public FixedInstruction<N>
	{
	public:
		explicit FixedThisInstruction(std::uint32_t offset) : FixedInstruction<N>(NAME), m_offset(offset) { this->AddComposite(&m_offset); }
		std::uint32_t GetOffset() const noexcept { return m_offset.GetOffset(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new FixedThisInstruction(stream.Read<std::uint32_t>()));
		}

	private:
		ThisInstructionComposite m_offset;
	};

	namespace impl
	{
		template <std::uint8_t N, const char* NAME>
		class BaseJumpInstruction : public FixedInstruction<N>
		{
		public:
			explicit BaseJumpInstruction(const Label& label) : FixedInstruction<N>(NAME), m_label(label) { this->AddComposite(&m_label); }
			const Label& GetLabel() const noexcept { return m_label.GetLabel(); }

			static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
			{
				return sys::Pointer<BaseInstruction>(new BaseJumpInstruction(stream.ReferenceLabel(stream.Read<std::uint32_t>())));
			}

		private:
			LabelInstructionComposite m_label;
		};
	}

	// A size or distance operand; an instruction whose operand is 0 does nothing and is removed.
	template <class T, std::uint8_t N, const char* NAME>
	class SpaceInstruction : public FixedInstruction<N>
	{
	public:
		explicit SpaceInstruction(T value) : FixedInstruction<N>(NAME), m_value(value) { this->AddComposite(&m_value); }
		T GetValue() const noexcept { return m_value.GetValue(); }
		// A placeholder's value, set once the compiler knows it.
		T& GetValueRef() noexcept { return m_value.GetValueRef(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new SpaceInstruction(stream.Read<T>()));
		}

	protected:
		bool OnFixup(BytecodeFixupStream&) override { return m_value.GetValue() == 0; }

	private:
		PrimitiveValueComposite<T> m_value;
	};

	template <std::uint8_t N, class T, const char* NAME>
	class PushValueConstInstruction : public FixedInstruction<N>
	{
	public:
		explicit PushValueConstInstruction(T value) : FixedInstruction<N>(NAME), m_value(value) { this->AddComposite(&m_value); }
		T GetValue() const noexcept { return m_value.GetValue(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new PushValueConstInstruction(stream.Read<T>()));
		}

	private:
		PrimitiveValueComposite<T> m_value;
	};

	namespace impl
	{
		// A size that picks one of four opcodes: at most 4, 8, 16, other;
		// only the last writes the size into the code.
		template <class T, std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D, const char* NAME>
		class SizeInstruction : public OpcodeInstruction
		{
		public:
			explicit SizeInstruction(T size) noexcept : OpcodeInstruction(NAME), m_size(size) {}
			T GetSize() const noexcept { return m_size; }
			// A placeholder's size, set once the compiler knows it.
			T& GetSizeRef() noexcept { return m_size; }

			OpCodes GetOpCode() const override { return toOpCode(m_size <= 4 ? A : m_size == 8 ? B : m_size == 16 ? C : D); }

			static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
			{
				return sys::Pointer<BaseInstruction>(new SizeInstruction(stream.Read<T>()));
			}

		protected:
			bool OnFixup(BytecodeFixupStream&) override { return m_size == 0; }
			void WriteOperands(BytecodeProcessStream& stream) const override
			{
				if (GetOpCode() == toOpCode(D))
					stream.Write(m_size);
			}
			void OnSerialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteValue(m_size); }

		private:
			T m_size;
		};
	}

	// A constant in the block's constant data whose address the instruction pushes or reads.
	template <std::uint8_t N, class Entry, const char* NAME>
	class CDataInstruction : public FixedInstruction<N>
	{
	public:
		explicit CDataInstruction(Entry entry) : FixedInstruction<N>(NAME), m_entry(std::move(entry)) { this->AddComposite(&m_entry); }
		const Entry& GetEntry() const noexcept { return m_entry.GetEntry(); }

		static sys::Pointer<BaseInstruction> Read(BytecodeDeserializeStream& stream)
		{
			return sys::Pointer<BaseInstruction>(new CDataInstruction(Entry::Read(stream)));
		}

	protected:
		CDataComposite<Entry> m_entry;
	};

	namespace names
	{
		inline constexpr char PushArrayConst[] = "PushArrayConst";
	}

	template <class T>
	using PushArrayValueConstInstruction = CDataInstruction<2, ArrayCDataEntry<T>, names::PushArrayConst>;

	template <class T, std::uint8_t N, const char* NAME>
	using LoadValueTableInstruction = CDataInstruction<N, TableCDataEntry<T>, NAME>;
}
