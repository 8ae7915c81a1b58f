#pragma once
// The two passes that lay an instruction list out into one block of code and
// constant data. Every writer of bytes runs against BytecodeProcessStream
// twice: first over a BytecodePreprocessStream, which only counts bytes and
// records where frames, labels and constants fall, then over a
// BytecodeOutputStream, which writes the same bytes into a block of the size
// the first pass found. Addresses written in the second pass come from the
// first pass's offsets, so forward references need no patching.

#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/OpCodes.h"
#include "sdk/System/HashMap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace vl::event
{
	class BytecodeStorage;
	class IntermediateEntryFrame;
	struct Label;

	// The frame bases that frame offsets still relative to a nested segment
	// are moved by once the frame layout is known: per segment, a 64-bit
	// entry whose low 32 bits are the base (the table locations take).
	class BytecodeFixupStream
	{
	public:
		void SetBase(std::uint8_t segment, std::int32_t base) noexcept { m_bases[segment] = static_cast<std::uint32_t>(base); }
		std::int32_t GetBase(std::uint8_t segment) const noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_bases[segment])); }
		LocationFixups GetFixups() const noexcept { return LocationFixups(m_bases, 256u); }
		operator LocationFixups() const noexcept { return GetFixups(); }

	private:
		std::uint64_t m_bases[256] = {};
	};

	class BytecodePreprocessStream
	{
	public:
		CDataCreationStream& GetCDataCreation() noexcept { return m_cdata; }
		const CDataCreationStream& GetCDataCreation() const noexcept { return m_cdata; }

		// Counts the 8-byte frame header and records the frame behind it.
		void AddFrame(const IntermediateEntryFrame& frame);
		// A label recorded before keeps its first offset.
		void AddLabel(const Label& label);
		void AddCode(std::uint64_t size) noexcept { m_codeSize += static_cast<std::uint32_t>(size); }

		std::uint32_t GetCodeSize() const noexcept { return m_codeSize; }
		std::uint32_t GetTotalSize() const noexcept;
		// These throw std::out_of_range for what the pass never recorded.
		std::uint32_t GetLabelOffset(const Label& label) const;
		std::uint32_t GetFrameOffset(const IntermediateEntryFrame& frame) const;

	private:
		sys::HashMap<const IntermediateEntryFrame*, std::uint32_t> m_mFrames;
		sys::HashMap<const Label*, std::uint32_t> m_mLabels;
		CDataCreationStream m_cdata;
		std::uint32_t m_codeSize = 0;
	};

	class BytecodeOutputStream
	{
	public:
		// Allocates the block, then writes every laid-out constant into its
		// constant section and hands their destroy actions to the storage.
		BytecodeOutputStream(const BytecodePreprocessStream& preprocess, BytecodeStorage& storage);
		BytecodeOutputStream(const BytecodeOutputStream&) = delete;
		BytecodeOutputStream& operator=(const BytecodeOutputStream&) = delete;

		char* GetCurrentAddress() const noexcept { return m_pPosition; }
		char* GetBlockStart() const noexcept;
		// These throw std::out_of_range for what the sizing pass never recorded.
		char* GetLabelAddress(const Label& label) const;
		char* GetCDataAddress(const BaseCDataEntry& entry) const;

		// The 8-byte frame header (zero).
		void ValidateBytecodeHeader();
		void WriteOpCode(OpCodes opcode) noexcept { *m_pPosition++ = static_cast<char>(opcode); }
		void WriteLabelJumpData(const Label& label);
		void WriteCData(const BaseCDataEntry& entry);
		// The write position, then moves it by `size`; the sizing pass
		// guarantees the room.
		char* AddDataImpl(std::uint64_t size) noexcept;

		operator const CDataEvaluationContext&() const noexcept { return *m_pContext; }

	private:
		char* GetCDataSection() const noexcept;
		static const void* resolveLabel(const void* self, const Label& label);

		BytecodeStorage* m_pStorage;
		const BytecodePreprocessStream* m_pPreprocess;
		char* m_pPosition;
		std::unique_ptr<CDataEvaluationContext> m_pContext;
	};

	// What every writer of compiled code writes through, in either pass.
	class BytecodeProcessStream
	{
	public:
		explicit BytecodeProcessStream(BytecodePreprocessStream& stream) noexcept : m_pPreprocess(&stream) {}
		explicit BytecodeProcessStream(BytecodeOutputStream& stream) noexcept : m_pOutput(&stream) {}

		BytecodePreprocessStream* TryGetPreprocess() const noexcept { return m_pPreprocess; }
		bool IsPreprocess() const noexcept { return m_pPreprocess != nullptr; }
		BytecodeOutputStream& GetOutput() const noexcept { return *m_pOutput; }

		void WriteOpCode(OpCodes opcode);
		void WriteLabel(const Label& label);
		// 8 bytes: the label's absolute address.
		void WriteLabelJumpData(const Label& label);
		// 8 bytes: the address of the constant's data (equal constants share it).
		void WriteCData(const BaseCDataEntry& entry);

		template <class T>
			requires std::is_trivially_copyable_v<T>
		void Write(const T& value)
		{
			if (m_pPreprocess)
				m_pPreprocess->AddCode(sizeof(T));
			else
				std::memcpy(m_pOutput->AddDataImpl(sizeof(T)), &value, sizeof(T));
		}

	private:
		BytecodePreprocessStream* m_pPreprocess = nullptr;
		BytecodeOutputStream* m_pOutput = nullptr;
	};
}
