#include "engine/Event/Jit/JitUnwind.h"

#include "engine/Event/Bytecode/Label.h"
#include "sdk/System/FunctionRef.h"

#include <unwind.h>

#include <cstring>

extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

namespace vl::event::impl
{
	namespace
	{
		// DWARF register numbers.
		constexpr std::uint8_t kDwarfRbx = 3;
		constexpr std::uint8_t kDwarfRsp = 7;
		constexpr std::uint8_t kDwarfR12 = 12;
		constexpr std::uint8_t kDwarfR13 = 13;
		constexpr std::uint8_t kDwarfR14 = 14;
		constexpr std::uint8_t kDwarfReturnAddress = 16;

		constexpr std::uint8_t DW_CFA_nop = 0x00;
		constexpr std::uint8_t DW_CFA_advance_loc1 = 0x02;
		constexpr std::uint8_t DW_CFA_advance_loc2 = 0x03;
		constexpr std::uint8_t DW_CFA_advance_loc4 = 0x04;
		constexpr std::uint8_t DW_CFA_remember_state = 0x0a;
		constexpr std::uint8_t DW_CFA_restore_state = 0x0b;
		constexpr std::uint8_t DW_CFA_def_cfa = 0x0c;
		constexpr std::uint8_t DW_CFA_def_cfa_register = 0x0d;
		constexpr std::uint8_t DW_CFA_def_cfa_offset = 0x0e;
		constexpr std::uint8_t DW_CFA_advance_loc = 0x40;
		constexpr std::uint8_t DW_CFA_offset = 0x80;
		constexpr std::uint8_t DW_CFA_restore = 0xc0;

		class ImageWriter
		{
		public:
			std::vector<std::uint8_t>& bytes;

			void Byte(std::uint8_t value) { bytes.push_back(value); }
			void Word(std::uint32_t value) { Raw(&value, 4); }
			void Address(const void* value) { Raw(&value, 8); }
			void Raw(const void* data, std::size_t size)
			{
				const auto* first = static_cast<const std::uint8_t*>(data);
				bytes.insert(bytes.end(), first, first + size);
			}
			void Uleb(std::uint64_t value)
			{
				do
				{
					std::uint8_t part = value & 0x7f;
					value >>= 7;
					Byte(value ? part | 0x80 : part);
				} while (value);
			}
			// Starts a length-prefixed entry; returns the position of its length.
			std::size_t BeginEntry()
			{
				const std::size_t at = bytes.size();
				Word(0);
				return at;
			}
			// Pads the entry to a multiple of 8 with DW_CFA_nop and fills in its length.
			void EndEntry(std::size_t at)
			{
				while ((bytes.size() - at) % 8 != 0)
					Byte(DW_CFA_nop);
				const auto length = static_cast<std::uint32_t>(bytes.size() - at - 4);
				std::memcpy(bytes.data() + at, &length, 4);
			}
		};

		// Call-frame instructions of one code range, kept as the code location advances.
		class CfaProgram
		{
		public:
			CfaProgram(ImageWriter& writer) : m_writer(writer) {}

			void AdvanceTo(std::uint32_t location)
			{
				const std::uint32_t delta = location - m_location;
				m_location = location;
				if (delta == 0)
					return;
				if (delta < 64)
					m_writer.Byte(DW_CFA_advance_loc | static_cast<std::uint8_t>(delta));
				else if (delta <= 0xff)
				{
					m_writer.Byte(DW_CFA_advance_loc1);
					m_writer.Byte(static_cast<std::uint8_t>(delta));
				}
				else if (delta <= 0xffff)
				{
					m_writer.Byte(DW_CFA_advance_loc2);
					const auto value = static_cast<std::uint16_t>(delta);
					m_writer.Raw(&value, 2);
				}
				else
				{
					m_writer.Byte(DW_CFA_advance_loc4);
					m_writer.Word(delta);
				}
			}
			void CfaOffset(std::uint32_t offset)
			{
				m_cfaOffset = offset;
				m_writer.Byte(DW_CFA_def_cfa_offset);
				m_writer.Uleb(offset);
			}
			void CfaRegister(std::uint8_t reg)
			{
				m_writer.Byte(DW_CFA_def_cfa_register);
				m_writer.Uleb(reg);
			}
			// The register is saved at the current CFA - current offset.
			void Saved(std::uint8_t reg)
			{
				m_writer.Byte(DW_CFA_offset | reg);
				m_writer.Uleb(m_cfaOffset / 8);
			}
			void Restore(std::uint8_t reg) { m_writer.Byte(DW_CFA_restore | reg); }
			void Byte(std::uint8_t value) { m_writer.Byte(value); }
			std::uint32_t GetCfaOffset() const noexcept { return m_cfaOffset; }
			std::uint32_t GetLocation() const noexcept { return m_location; }

		private:
			ImageWriter& m_writer;
			std::uint32_t m_location = 0;
			// After the call: the return address alone.
			std::uint32_t m_cfaOffset = 8;
		};

		// The prologue, instruction by instruction: R14, R13, R12, RBX pushed
		// as flagged, sub rsp, and mov r14, rsp when R14 is the frame pointer.
		void describePrologue(CfaProgram& program, const JitFrameLayout& layout)
		{
			std::uint32_t location = 0;
			const auto push = [&](bool used, std::uint32_t length, std::uint8_t reg)
			{
				if (!used)
					return;
				location += length;
				program.AdvanceTo(location);
				program.CfaOffset(program.GetCfaOffset() + 8);
				program.Saved(reg);
			};
			push(layout.r14, 2, kDwarfR14);
			push(layout.r13, 2, kDwarfR13);
			push(layout.r12, 2, kDwarfR12);
			push(layout.rbx, 1, kDwarfRbx);
			const std::uint32_t allocation = layout.GetAllocationSize();
			location += allocation <= 127 ? 4 : 7;
			program.AdvanceTo(location);
			program.CfaOffset(program.GetCfaOffset() + allocation);
			if (layout.r14)
			{
				location += 3;
				program.AdvanceTo(location);
				program.CfaRegister(kDwarfR14);
			}
		}

		// The epilogue from the exit label on: the frame is torn down step by
		// step; behind the ret the body's rule holds again.
		void describeEpilogue(CfaProgram& program, const JitFrameLayout& layout, std::uint32_t exit)
		{
			program.AdvanceTo(exit);
			program.Byte(DW_CFA_remember_state);
			const std::uint32_t bodyOffset = program.GetCfaOffset();
			std::uint32_t location = exit;
			if (layout.r14)
			{
				location += 3;
				program.AdvanceTo(location);
				program.CfaRegister(kDwarfRsp);
			}
			const std::uint32_t allocation = layout.GetAllocationSize();
			location += allocation <= 127 ? 4 : 7;
			program.AdvanceTo(location);
			program.CfaOffset(bodyOffset - allocation);
			const auto pop = [&](bool used, std::uint32_t length, std::uint8_t reg)
			{
				if (!used)
					return;
				location += length;
				program.AdvanceTo(location);
				program.CfaOffset(program.GetCfaOffset() - 8);
				program.Restore(reg);
			};
			pop(layout.rbx, 1, kDwarfRbx);
			pop(layout.r12, 2, kDwarfR12);
			pop(layout.r13, 2, kDwarfR13);
			pop(layout.r14, 2, kDwarfR14);
			// ret
			program.AdvanceTo(location + 1);
			program.Byte(DW_CFA_restore_state);
		}

		void writeFde(ImageWriter& writer, std::size_t cie, const char* begin, std::uint32_t size, const void* record,
					  sys::FunctionRef<void(CfaProgram&)> describe)
		{
			const std::size_t at = writer.BeginEntry();
			// The CIE pointer counts back from this field to the CIE.
			writer.Word(static_cast<std::uint32_t>(writer.bytes.size() - cie));
			writer.Address(begin);
			const std::uint64_t range = size;
			writer.Raw(&range, 8);
			writer.Uleb(8);
			writer.Address(record);
			CfaProgram program(writer);
			describe(program);
			writer.EndEntry(at);
		}

		std::uint32_t labelOffset(const JitFunctionRecord& function, const Label* label)
		{
			return function.mLabels.at(label);
		}
	}

	std::vector<std::uint8_t> writeEhFrame(const sys::Vector<JitFunctionRecord, std::uint32_t>& functions, const char* codeBase,
										   const char* records)
	{
		std::vector<std::uint8_t> bytes;
		ImageWriter writer{bytes};

		const std::size_t cie = writer.BeginEntry();
		writer.Word(0);
		writer.Byte(1);
		writer.Raw("zPLR", 5);
		writer.Uleb(1);
		writer.Byte(0x78); // data alignment -8 (SLEB128)
		writer.Byte(kDwarfReturnAddress);
		// Augmentation data: personality, LSDA and FDE pointers, all absolute 8-byte addresses.
		writer.Uleb(1 + 8 + 1 + 1);
		writer.Byte(0x00);
		writer.Address(reinterpret_cast<const void*>(&jitPersonality));
		writer.Byte(0x00);
		writer.Byte(0x00);
		// At a function's first byte: CFA = RSP + 8, return address at CFA - 8.
		writer.Byte(DW_CFA_def_cfa);
		writer.Uleb(kDwarfRsp);
		writer.Uleb(8);
		writer.Byte(DW_CFA_offset | kDwarfReturnAddress);
		writer.Uleb(1);
		writer.EndEntry(cie);

		for (std::uint32_t index = 0; index < functions.Size(); ++index)
		{
			const JitFunctionRecord& function = functions[index];
			const char* record = records + index * sizeof(JitUnwindRecord);
			const char* start = codeBase + function.start;
			if (function.frameless)
			{
				writeFde(writer, cie, start, function.size, record, [](CfaProgram&) {});
				continue;
			}
			const std::uint32_t exit = labelOffset(function, function.exitLabel) - function.start;
			const std::uint32_t end = labelOffset(function, function.epilogueEnd) - function.start;
			writeFde(writer, cie, start, end, record,
					 [&](CfaProgram& program)
					 {
						 describePrologue(program, function.layout);
						 describeEpilogue(program, function.layout, exit);
					 });
			// Each re-entry stub builds the same frame with its own prologue.
			for (const auto& [stubStart, stubEnd] : function.vStubs)
			{
				const std::uint32_t first = labelOffset(function, stubStart);
				writeFde(writer, cie, codeBase + first, labelOffset(function, stubEnd) - first, record,
						 [&](CfaProgram& program) { describePrologue(program, function.layout); });
			}
		}
		writer.Word(0);
		return bytes;
	}

	bool registerEhFrame(const void* image) noexcept
	{
		__register_frame(const_cast<void*>(image));
		return true;
	}

	void deregisterEhFrame(const void* image) noexcept
	{
		__deregister_frame(const_cast<void*>(image));
	}
}
