#pragma once
// The asset of one script class ("Event", files "*.event"), with a reference
// to the event asset it inherits from ("Base"). Its IO reads the class from
// the text form in a project and from the built form in a built game, and
// deletes it when the asset is unloaded. Its classes have no owner type.

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Event/Model/InstanceAssetComposite.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class IO;

	class EventAsset final : public asset2::Asset<EventAsset>, public InstanceAssetComposite<EventAsset>
	{
	public:
		EventAsset() noexcept = default;
		// The base reference goes first, then the class.
		~EventAsset() override;

		static asset2::AssetDeclaration GenerateDeclaration();
		static std::uint8_t GetOwnerType() noexcept { return core::NO_SPECIFIC_TYPE; }

		const sys::SharedPtr<EventAsset>& GetBase() const noexcept { return m_pBase; }

	private:
		sys::SharedPtr<EventAsset> m_pBase;
	};

	// Makes the asset a script value type (once): its object bytecode entry
	// "Event" with the counted-reference operations and the array operations
	// "StoreArray<Event>", "CopyArray<Event>", "~Array<Event>",
	// "EqualsArray<Event>" and "NotEqualsArray<Event>" (elements equal when
	// they are the same asset).
	void registerEventAssetScriptType();

	class EventAssetIO final : public asset2::AssetIO<EventAsset>
	{
	public:
		explicit EventAssetIO(IO& io) noexcept : m_io(io) {}

	private:
		void OnPreLoad(EventAsset& asset) const override;
		// A document or record the script IO refuses fails the load; the
		// class and its pending load are dropped, so the asset stays without one.
		void OnLoad(EventAsset& asset, sys::StringView data) const override;
		void OnLoadBinary(EventAsset& asset, file::InFileStream& stream) const override;
		void OnUnload(EventAsset& asset) const override;
		std::string OnSave(const EventAsset& asset) const override;
		void OnSaveBinary(const EventAsset& asset, file::OutFileStream& stream) const override;

		void DropInstance(EventAsset& asset) const noexcept;

		IO& m_io;
	};
}
