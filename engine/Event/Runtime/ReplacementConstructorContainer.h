#pragma once
// Replacement constructors: compiled code that builds the script object of
// one particular entity (or one composite of an entity) of a scene, so that
// the property values the scene sets for it apply when the object is made.
// A container keeps the constructor frames read from the scene's binary
// data with the key of each, hands the frames to the linking of the scene's
// runtime block and takes their code addresses back from it.

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::ecs
{
	class BaseComposite;
	class Entity;
	class Prefab;
	class SceneExtention;
}

namespace vl::event
{
	class BytecodeLinkStream;

	// One constructor the generation side is to make: entering the key of
	// its frame index, the entry's name, and the script data to start from
	// and the script data to apply.
	struct ReplacementConstructorRequest
	{
		std::function<void(std::uint32_t frameIndex)> enterKey;
		std::function<std::u16string()> name;
		const void* pStartData = nullptr;
		const void* pApplyData = nullptr;
	};

	class BaseReplacementConstructorContainer
	{
	public:
		explicit BaseReplacementConstructorContainer(RuntimeStorage* storage) noexcept : m_pStorage(storage) {}
		BaseReplacementConstructorContainer(const BaseReplacementConstructorContainer&) = delete;
		BaseReplacementConstructorContainer& operator=(const BaseReplacementConstructorContainer&) = delete;
		virtual ~BaseReplacementConstructorContainer();

		// Adds the two link callbacks to the block (each once) and marks the container dirty.
		void Attach(RuntimeBlock& block);
		// Throws the storage's "invalid unordered_map<K, T> key" for an unknown block.
		void Attach(sys::WStringView blockName) { Attach(m_pStorage->GetBlock(blockName)); }
		// Removes exactly this container's callbacks (those already gone
		// elsewhere are left alone), clears it and forgets the block.
		void Unload();
		// Destroys the frames (their buffer stays), drops the addresses and the keys; stays attached.
		void Clear() noexcept;

		// Reads the constructor frames in place of the present ones, then
		// their keys. The frame buffer grows to exactly the count when it is
		// smaller and is kept otherwise. A frame count larger than the data
		// left, a key whose frame index is not below the frame count, and
		// any read error refuse the data; the container is then left empty.
		// The new frames get addresses at the next link of the block.
		void LoadBinary(file::InFileStream& stream);
		void SaveBinary(file::OutFileStream& stream) const;

		// The code address of the frame; null before the block is linked and for an index past the frames.
		const char* GetConstructor(std::uint32_t frameIndex) const noexcept
		{
			return frameIndex < m_vConstructors.Size() ? m_vConstructors[frameIndex] : nullptr;
		}
		std::uint32_t GetNumFrames() const noexcept { return m_vFrames.Size(); }
		std::uint32_t GetFrameCapacity() const noexcept { return m_vFrames.Capacity(); }
		const IntermediateEntryFrame& GetFrame(std::uint32_t frameIndex) const noexcept { return m_vFrames[frameIndex]; }
		const RuntimeBlock* GetBlock() const noexcept { return m_pBlock; }
		// The constructors no longer match the scene; the generation side reads it.
		void MarkDirty() noexcept { m_dirty = true; }
		bool IsDirty() const noexcept { return m_dirty; }

		// The pre-link callback: appends every constructor frame.
		static void CollectFrames(void* container, ExtraEntryFrames& frames);
		// The link callback: the frames' addresses in the block's new code.
		static void ResolveConstructors(void* container, BytecodeLinkStream& stream);

		virtual sys::Generator<ReplacementConstructorRequest> EnumConstructorsToGenerate() = 0;

	protected:
		virtual void ClearKeys() noexcept = 0;
		virtual void SaveKeys(file::OutFileStream& stream) const = 0;
		// Reads the count check and n keys with their frame indices; the keys
		// are replaced only when all were read.
		virtual void LoadKeys(file::InFileStream& stream, std::uint32_t frameCount) = 0;

	private:
		sys::Vector<const char*, std::uint32_t> m_vConstructors;
		bool m_dirty = false;
		RuntimeStorage* m_pStorage;
		RuntimeBlock* m_pBlock = nullptr;
		sys::Vector<IntermediateEntryFrame, std::uint32_t> m_vFrames;
	};

	template <class K, class Hash = std::hash<K>>
	class ReplacementConstructorContainer : public BaseReplacementConstructorContainer
	{
	public:
		using BaseReplacementConstructorContainer::BaseReplacementConstructorContainer;

		// Null when the key has no constructor or the block is not linked yet.
		const char* TryGetConstructor(const K& key) const noexcept
		{
			const auto found = m_mKeys.find(key);
			return found == m_mKeys.end() ? nullptr : GetConstructor(found->second);
		}
		const std::unordered_map<K, std::uint32_t, Hash>& GetKeys() const noexcept { return m_mKeys; }
		void SetSource(const ecs::SceneExtention* source) noexcept { m_pSource = source; }
		const ecs::SceneExtention* GetSource() const noexcept { return m_pSource; }

		// The source's entries, each with its key and its two script data.
		struct SourceEntry
		{
			K key;
			const void* pStartData = nullptr;
			const void* pApplyData = nullptr;
		};
		virtual sys::Generator<SourceEntry> EnumSourceEntries() const = 0;
		virtual std::u16string GetEntryName(const K& key) const = 0;

		sys::Generator<ReplacementConstructorRequest> EnumConstructorsToGenerate() override
		{
			for (const SourceEntry& entry : EnumSourceEntries())
			{
				const K key = entry.key;
				// A named request: g++ 12 destroys a temporary holding
				// std::functions twice when it is yielded directly.
				ReplacementConstructorRequest request{[this, key](std::uint32_t frameIndex) { m_mKeys.try_emplace(key, frameIndex); },
					[this, key] { return GetEntryName(key); }, entry.pStartData, entry.pApplyData};
				co_yield request;
			}
		}

	protected:
		void ClearKeys() noexcept override { m_mKeys.clear(); }
		void SaveKeys(file::OutFileStream& stream) const override;
		void LoadKeys(file::InFileStream& stream, std::uint32_t frameCount) override;

	private:
		std::unordered_map<K, std::uint32_t, Hash> m_mKeys;
		const ecs::SceneExtention* m_pSource = nullptr;
	};

	namespace impl
	{
		using CompositeConstructorKey = std::pair<std::int32_t, std::uint32_t>;
		struct CompositeConstructorKeyHash
		{
			std::size_t operator()(const CompositeConstructorKey& key) const noexcept
			{
				return std::hash<std::uint64_t>()((std::uint64_t(std::uint32_t(key.first)) << 32) | key.second);
			}
		};

		// Keyed by entity identifier; "Entity_{}". Its source entries are
		// the scene's entities made from a prefab: the prefab to start from
		// and the entity to apply (the prefab's and the entity's script data
		// are read from them).
		class EntityReplacementConstructors final : public ReplacementConstructorContainer<std::int32_t>
		{
		public:
			using ReplacementConstructorContainer::ReplacementConstructorContainer;

			sys::Generator<SourceEntry> EnumSourceEntries() const override;
			std::u16string GetEntryName(const std::int32_t& key) const override;
		};

		// Keyed by entity and composite identifier; "Entity_{}/Composite_{}".
		// Its source entries are the composites of the scene's entities,
		// each given as the composite (whose script unit is applied).
		class CompositeReplacementConstructors final
			: public ReplacementConstructorContainer<CompositeConstructorKey, CompositeConstructorKeyHash>
		{
		public:
			using ReplacementConstructorContainer::ReplacementConstructorContainer;

			sys::Generator<SourceEntry> EnumSourceEntries() const override;
			std::u16string GetEntryName(const CompositeConstructorKey& key) const override;
		};
	}
}
