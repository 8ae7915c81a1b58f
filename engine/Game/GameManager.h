#pragma once
// The registry of the game extension and game system types: each typed
// template's Register appends its type's creator and static declaration, in
// registration order (packages first, then plug-ins in their Register).
// A project creates its extensions through it in two passes, the
// pre-construction extensions first; every game runtime gets one system of
// each registered type.

#include "engine/Game/BaseGameSystem.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::game
{
	class BaseGameExtention;
	class Game;
	class GameExtentionDeclaration;
	class GameRuntime;

	class GameManager
	{
	public:
		// A new extension of one type; given the engine context.
		using ExtentionCreator = sys::Pointer<BaseGameExtention> (*)(const core::BaseContext& context);
		using SystemCreator = sys::Pointer<BaseGameSystem> (*)();
		using SystemDeclaration = BaseGameSystem::Declaration;
		using Extentions = sys::Vector<sys::Pointer<BaseGameExtention>, std::uint8_t>;

		GameManager() noexcept = default;
		GameManager(const GameManager&) = delete;
		GameManager& operator=(const GameManager&) = delete;

		// The declaration must live as long as the manager (a static declaration).
		void AddExtention(ExtentionCreator creator, bool preConstruction, const GameExtentionDeclaration& declaration);
		void AddSystem(SystemCreator creator, const SystemDeclaration& declaration);

		// One new extension of every type registered with the given flag, in
		// registration order.
		Extentions CreateExtentions(const core::BaseContext& context, bool preConstruction) const;
		std::uint8_t GetNumPreConstructionExtentions() const noexcept;

		sys::ArrayView<const GameExtentionDeclaration* const, std::uint8_t> GetExtentionDeclarations() const noexcept
		{
			return m_vExtentionDeclarations;
		}
		sys::ArrayView<const SystemDeclaration* const, std::uint8_t> GetSystemDeclarations() const noexcept
		{
			return m_vSystemDeclarations;
		}

		// A runtime for the game with one new system of every registered type,
		// in registration order, each initialised with the runtime's game
		// context. When a creator or an Init fails, what was made so far is
		// destroyed and the failure passes on.
		sys::Pointer<GameRuntime> CreateRuntime(const Game& game, const core::BaseContext& context) const;

	private:
		struct ExtentionEntry
		{
			ExtentionCreator creator;
			bool preConstruction;
		};

		static void InitSystems(const core::BaseContext& context, GameRuntime& runtime);

		sys::Vector<ExtentionEntry, std::uint8_t> m_vExtentionCreators;
		sys::Vector<SystemCreator, std::uint8_t> m_vSystemCreators;
		sys::Vector<const SystemDeclaration*, std::uint8_t> m_vSystemDeclarations;
		sys::Vector<const GameExtentionDeclaration*, std::uint8_t> m_vExtentionDeclarations;
	};
}
