#include "engine/Event/Runtime/ReplacementConstructorContainer.h"

#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	namespace
	{
		void writeConstructorKey(file::OutFileStream& stream, std::int32_t entity) { stream.WriteInt(entity); }
		void writeConstructorKey(file::OutFileStream& stream, const impl::CompositeConstructorKey& key)
		{
			stream.WriteInt(key.first);
			stream.WriteUInt(key.second);
		}

		void readConstructorKey(file::InFileStream& stream, std::int32_t& entity) { entity = stream.ReadInt(); }
		void readConstructorKey(file::InFileStream& stream, impl::CompositeConstructorKey& key)
		{
			key.first = stream.ReadInt();
			key.second = stream.ReadUInt();
		}
	}

	BaseReplacementConstructorContainer::~BaseReplacementConstructorContainer()
	{
		if (m_pBlock)
		{
			m_pBlock->RemovePreLinkCallback({this, &CollectFrames});
			m_pBlock->RemoveLinkCallback({this, &ResolveConstructors});
		}
	}

	void BaseReplacementConstructorContainer::Attach(RuntimeBlock& block)
	{
		m_dirty = true;
		block.AddPreLinkCallback({this, &CollectFrames});
		block.AddLinkCallback({this, &ResolveConstructors});
		m_pBlock = &block;
	}

	void BaseReplacementConstructorContainer::Unload()
	{
		if (m_pBlock)
		{
			m_pBlock->RemovePreLinkCallback({this, &CollectFrames});
			m_pBlock->RemoveLinkCallback({this, &ResolveConstructors});
		}
		Clear();
		m_pBlock = nullptr;
	}

	void BaseReplacementConstructorContainer::Clear() noexcept
	{
		m_vFrames.Clear();
		m_vConstructors.Clear();
		ClearKeys();
	}

	void BaseReplacementConstructorContainer::LoadBinary(file::InFileStream& stream)
	{
		// The addresses of the last link belong to the frames replaced here:
		// a key of the new data must not reach the code of an old frame.
		m_vFrames.Clear();
		m_vConstructors.Clear();
		try
		{
			BytecodeDeserializeStream code(stream);
			code.SetInstructionCallback({});
			const std::uint32_t frameCount = stream.ReadUInt();
			// Every frame takes at least one byte of the data.
			if (frameCount > stream.GetRemaining().Size())
				impl::refuseBlockData(sys::format("{} replacement constructors in {} bytes", frameCount, stream.GetRemaining().Size()));
			m_vFrames.Reserve(frameCount);
			// Each frame is read whole before the vector takes it: the vector
			// counts an element it emplaces before its constructor returns.
			for (std::uint32_t index = 0; index < frameCount; ++index)
			{
				IntermediateEntryFrame frame(code);
				m_vFrames.EmplaceBack(std::move(frame));
			}
			LoadKeys(stream, frameCount);
			code.Finish();
		}
		catch (...)
		{
			// Half-read frames would be linked without keys, or keys left from the data before.
			Clear();
			throw;
		}
	}

	void BaseReplacementConstructorContainer::SaveBinary(file::OutFileStream& stream) const
	{
		BytecodeSerializeStream code(stream, false);
		stream.WriteUInt(m_vFrames.Size());
		for (const IntermediateEntryFrame& frame : m_vFrames)
			frame.Serialize(code);
		SaveKeys(stream);
		code.Finish();
	}

	void BaseReplacementConstructorContainer::CollectFrames(void* container, ExtraEntryFrames& frames)
	{
		auto& self = *static_cast<BaseReplacementConstructorContainer*>(container);
		frames.Reserve(frames.Size() + self.m_vFrames.Size());
		for (IntermediateEntryFrame& frame : self.m_vFrames)
			frames.PushBack(&frame);
	}

	void BaseReplacementConstructorContainer::ResolveConstructors(void* container, BytecodeLinkStream& stream)
	{
		auto& self = *static_cast<BaseReplacementConstructorContainer*>(container);
		self.m_vConstructors.Clear();
		self.m_vConstructors.Reserve(self.m_vFrames.Size());
		for (const IntermediateEntryFrame& frame : self.m_vFrames)
			self.m_vConstructors.PushBack(static_cast<const char*>(frame.TryGetTargetAddress(stream)));
	}

	template <class K, class Hash>
	void ReplacementConstructorContainer<K, Hash>::SaveKeys(file::OutFileStream& stream) const
	{
		stream.WriteCustomValueCheck(static_cast<std::uint32_t>(m_mKeys.size()));
		for (const auto& [key, frameIndex] : m_mKeys)
		{
			writeConstructorKey(stream, key);
			stream.WriteUInt(frameIndex);
		}
	}

	template <class K, class Hash>
	void ReplacementConstructorContainer<K, Hash>::LoadKeys(file::InFileStream& stream, std::uint32_t frameCount)
	{
		stream.ReadCustomValueCheck(frameCount);
		std::unordered_map<K, std::uint32_t, Hash> keys;
		keys.reserve(frameCount);
		for (std::uint32_t index = 0; index < frameCount; ++index)
		{
			K key{};
			readConstructorKey(stream, key);
			const std::uint32_t frameIndex = stream.ReadUInt();
			// A constructor lookup would read past the frames' addresses.
			if (frameIndex >= frameCount)
				impl::refuseBlockData(sys::format("a replacement constructor of frame {} among {} frames", frameIndex, frameCount));
			keys.try_emplace(key, frameIndex);
		}
		m_mKeys.swap(keys);
	}

	template class ReplacementConstructorContainer<std::int32_t>;
	template class ReplacementConstructorContainer<impl::CompositeConstructorKey, impl::CompositeConstructorKeyHash>;
}
