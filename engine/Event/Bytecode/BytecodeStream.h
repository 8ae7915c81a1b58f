#pragma once
// The streams that compiled script data is written to and read from: the
// underlying file stream, the writer's value flag, and the labels of
// instruction lists. Block data never holds native addresses: callables,
// static variables, natives, functors and type information travel by name
// and are resolved through the symbol registry.
//
// One block written through a serialize stream is laid out as
//   uint32 label count, uint32 body length (bytes from the end of this word
//   to the label records), the body, the label records
// where the records are an array (uint32 count) of 2-byte records {the
// label's kind, its keep flag}. The body refers to labels by their number,
// given in the order of first reference; the reader makes every label from
// the records before the body is read.
//
// Block data comes from outside, so the reader checks what the writer
// guarantees: the records lie inside the data and cover every label, a label
// number is one of them, a label is placed once, and a label referenced in a
// list is placed in it.

#include "engine/Event/Bytecode/Label.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	class BaseInstruction;

	class BytecodeSerializeStream
	{
	public:
		// Reserves the label count and the body length.
		BytecodeSerializeStream(file::OutFileStream& stream, bool valueFlag);
		BytecodeSerializeStream(const BytecodeSerializeStream&) = delete;
		BytecodeSerializeStream& operator=(const BytecodeSerializeStream&) = delete;

		operator file::OutFileStream&() const noexcept { return *m_pStream; }
		file::OutFileStream& GetStream() const noexcept { return *m_pStream; }
		// Handed to the value writer with every value.
		bool GetValueFlag() const noexcept { return m_valueFlag; }
		bool IsDebug() const noexcept { return m_pStream->IsDebug(); }

		// Numbers a label at its first reference; later references get the same number.
		std::uint32_t GetLabelNumber(const Label& label);
		void WriteLabelReference(const Label& label) { m_pStream->WriteUInt(GetLabelNumber(label)); }
		std::uint32_t GetLabelCount() const noexcept { return m_vRecords.Size(); }

		// Fills in the label count and the body length and appends the label
		// records; the stream can then write a block of its own.
		void Finish();

	private:
		struct LabelRecord
		{
			std::uint8_t kind = 0;
			std::uint8_t keep = 0;
		};
		static_assert(sizeof(LabelRecord) == 2);

		file::OutFileStream* m_pStream;
		// Where the 4 bytes of the reserved words lie.
		std::uint64_t m_countSlot = 0;
		std::uint64_t m_lengthSlot = 0;
		sys::HashMap<const Label*, std::uint32_t> m_mLabels;
		sys::Vector<LabelRecord, std::uint32_t> m_vRecords;
		bool m_valueFlag;
	};

	class BytecodeDeserializeStream
	{
	public:
		// Reads the label records and makes the labels; the stream then
		// stands at the body. Throws FileException for a record array that
		// does not cover every label or lies outside the data.
		explicit BytecodeDeserializeStream(file::InFileStream& stream);
		~BytecodeDeserializeStream();
		BytecodeDeserializeStream(const BytecodeDeserializeStream&) = delete;
		BytecodeDeserializeStream& operator=(const BytecodeDeserializeStream&) = delete;

		operator file::InFileStream&() const noexcept { return *m_pStream; }
		file::InFileStream& GetStream() const noexcept { return *m_pStream; }
		bool IsDebug() const noexcept { return m_pStream->IsDebug(); }

		std::uint32_t GetLabelCount() const noexcept { return static_cast<std::uint32_t>(m_vLabels.size()); }
		// The label under a number read from the data. Throws FileException
		// for a number the records do not hold.
		Label& ReferenceLabel(std::uint32_t number);
		// Hands a label to the instruction that places it. Throws
		// FileException for a label placed before.
		sys::Pointer<Label> TakeLabel(std::uint32_t number);

		// Starts a list: labels referenced from here on must be placed
		// before EndList.
		void BeginList() noexcept { m_listStart = static_cast<std::uint32_t>(m_vListReferences.size()); }
		// Throws FileException when a label referenced since BeginList was
		// never placed.
		void EndList() const;

		// Called with every instruction read, before it joins its list.
		void SetInstructionCallback(std::function<void(BaseInstruction&)> callback) { m_callback = std::move(callback); }
		void OnInstruction(BaseInstruction& instruction) const
		{
			if (m_callback)
				m_callback(instruction);
		}

		// Moves the stream past the label records behind the body, where the
		// data that follows the block starts.
		void Finish() noexcept;

		// Throws FileException when fewer than `size` bytes of the body are left.
		void RequireData(std::uint64_t size, const char* what) const;
		// Throws FileException naming the damage.
		[[noreturn]] static void Refuse(const std::string& problem);

		// Reads that refuse data ending inside the value (the plain stream
		// would read zeros there).
		template <class T>
		T Read()
		{
			RequireData(sizeof(T) + (IsDebug() ? 4 : 0), "a value");
			return m_pStream->ReadValue<T>();
		}
		std::u16string ReadWideString();
		std::string ReadString();
		// Refuses data that ends here: every instruction is followed at least
		// by its source-mapping count, so a value read by another reader must
		// not end at the end of the data.
		void RequireMore() const;

	private:
		struct LabelSlot
		{
			// Owned here until placed.
			std::unique_ptr<Label> owned;
			Label* label = nullptr;
		};

		file::InFileStream* m_pStream;
		std::vector<LabelSlot> m_vLabels;
		// Numbers referenced, in order; those since m_listStart belong to the current list.
		std::vector<std::uint32_t> m_vListReferences;
		std::uint32_t m_listStart = 0;
		// Readers never read into the label records behind the body.
		std::uint64_t m_bodyEnd = 0;
		std::uint64_t m_recordsEnd = 0;
		std::function<void(BaseInstruction&)> m_callback;
	};
}
