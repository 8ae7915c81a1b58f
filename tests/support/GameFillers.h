#pragma once
// Inert game systems, game extensions and scene systems that fill the places of types other
// suites registered: type indices are process-wide, so a test that builds its
// own lists puts a filler wherever its index i holds another suite's type.
// Header only: the suites of several areas include it.

#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/BaseGameSystem.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/BaseSceneSystem.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>

namespace vl::test::impl
{
	class FillerGameSystem final : public vl::game::BaseGameSystem
	{
	public:
		const Declaration& GetDeclaration() const override
		{
			static const Declaration declaration(u"Filler", {});
			return declaration;
		}
		vl::game::ISaveStateIO* GetIO() override { return nullptr; }
		void Init(const vl::game::GameContext&) override {}
		void Start() override {}
	};

	class FillerExtention final : public vl::game::BaseGameExtention
	{
	public:
		explicit FillerExtention(std::uint8_t type) noexcept : m_type(type) {}

		const vl::game::GameExtentionDeclaration& GetDeclaration() const override
		{
			static const vl::game::GameExtentionDeclaration declaration(u"Filler", {}, false);
			return declaration;
		}
		std::uint8_t GetDynamicType() const noexcept override { return m_type; }
		void OnNew() override {}
		void OnLoad(sys::StringView) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override {}
		std::string OnSave() const override { return {}; }
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}

	private:
		std::uint8_t m_type;
	};

	class FillerSceneSystem final : public vl::game::BaseSceneSystem
	{
	public:
		static const Declaration& Get()
		{
			static const Declaration declaration(u"Filler", {});
			return declaration;
		}
		const Declaration& GetDeclaration() const override { return Get(); }
		vl::game::ISaveStateIO* GetIO() override { return nullptr; }
		void Init(const vl::game::SceneContext&) override {}
		void Start() override {}

		static sys::Pointer<BaseSceneSystem> create() { return sys::makePointer<FillerSceneSystem>(); }
	};
}
