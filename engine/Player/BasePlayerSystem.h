#pragma once
// The base of player systems: the services only a running player has
// (window, input, rendering, scenes, scripts ...), one instance of every
// registered type per player runtime.

#include "engine/Player/PlayerContext.h"

namespace vl::core
{
	struct BaseMetaData;
	template <class E>
	class BaseReferenceDeclaration;
	template <class T, class M>
	class ReferenceAttributeEntry;
}

namespace vl::player
{
	class BasePlayerSystem
	{
	public:
		using Declaration = core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BasePlayerSystem, core::BaseMetaData>>;

		// The player context stays empty until Init.
		BasePlayerSystem() noexcept = default;
		// Copies the player context and nothing else.
		BasePlayerSystem(const BasePlayerSystem&) noexcept = default;
		BasePlayerSystem& operator=(const BasePlayerSystem&) noexcept = default;

		virtual const Declaration& GetDeclaration() const = 0;
		virtual ~BasePlayerSystem() = 0;
		virtual void Start();
		// The fixed time step in seconds.
		virtual void PreUpdate(float timeStep);
		virtual void Update(float timeStep);
		// The interpolation alpha of the last update.
		virtual void Render(double alpha);
		virtual void End();
		virtual void Uninit();
		virtual void Reset();
		virtual void PostLoad();

		// Keeps the context, then lets the system set itself up with it.
		void Init(const PlayerContext& context);

	protected:
		const PlayerContext& GetPlayer() const noexcept { return m_player; }
		static bool IsActive() noexcept { return true; }

	private:
		virtual void OnInit(const PlayerContext& context);

		PlayerContext m_player;
	};
}
