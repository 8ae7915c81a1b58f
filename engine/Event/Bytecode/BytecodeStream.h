#pragma once
// The streams that compiled script data is written to and read from: the
// underlying file stream, the writer's value flag, and the labels of
// instruction lists. The writer numbers labels in the order of their first
// reference, the reader maps those numbers back to label objects. Block data
// never holds native addresses: callables, static variables, natives,
// functors and type information travel by name and are resolved through the
// symbol registry.
//
// Block data comes from outside, so the reader checks what the writer
// guarantees: a label number must be the next new one or one seen before, a
// label is placed once, and a label referenced in a list is placed in it.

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
		BytecodeSerializeStream(file::OutFileStream& stream, bool valueFlag) noexcept : m_pStream(&stream), m_valueFlag(valueFlag) {}

		operator file::OutFileStream&() const noexcept { return *m_pStream; }
		file::OutFileStream& GetStream() const noexcept { return *m_pStream; }
		// Handed to the value writer with every value.
		bool GetValueFlag() const noexcept { return m_valueFlag; }
		bool IsDebug() const noexcept { return m_pStream->IsDebug(); }

		// Numbers a label at its first reference; later references get the same number.
		std::uint32_t GetLabelNumber(const Label& label);
		void WriteLabelReference(const Label& label) { m_pStream->WriteUInt(GetLabelNumber(label)); }
		// The labels in number order.
		const sys::Vector<const Label*, std::uint32_t>& GetLabels() const noexcept { return m_vLabels; }

	private:
		file::OutFileStream* m_pStream;
		bool m_valueFlag;
		sys::HashMap<const Label*, std::uint32_t> m_mLabels;
		sys::Vector<const Label*, std::uint32_t> m_vLabels;
	};

	class BytecodeDeserializeStream
	{
	public:
		explicit BytecodeDeserializeStream(file::InFileStream& stream) noexcept : m_pStream(&stream) {}
		~BytecodeDeserializeStream();

		operator file::InFileStream&() const noexcept { return *m_pStream; }
		file::InFileStream& GetStream() const noexcept { return *m_pStream; }
		bool IsDebug() const noexcept { return m_pStream->IsDebug(); }

		// The label under a number read from the data; the next new number
		// makes a label. Throws FileException for any other number.
		Label& ReferenceLabel(std::uint32_t number);
		// Hands a label to the instruction that places it. Throws
		// FileException for a label placed before.
		sys::Pointer<Label> TakeLabel(std::uint32_t number);

		// Starts a list: labels referenced from here on must be placed
		// before EndList.
		void BeginList() noexcept { m_listStart = static_cast<std::uint32_t>(m_vLabels.size()); }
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

		// Throws FileException when fewer than `size` bytes are left.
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
		std::uint32_t m_listStart = 0;
		std::function<void(BaseInstruction&)> m_callback;
	};
}
