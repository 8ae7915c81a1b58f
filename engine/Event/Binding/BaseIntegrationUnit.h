#pragma once
// The link between a compiled script class and the engine objects it runs
// for (an entity, a composite, a cutscene node ...). Run-time bindings of
// attributes resolve their names from the unit's class.

namespace vl::event
{
	class Instance;

	class BaseIntegrationUnit
	{
	public:
		explicit BaseIntegrationUnit(const Instance& instance) noexcept : m_pInstance(&instance) {}
		virtual ~BaseIntegrationUnit() = default;

		const Instance& GetInstance() const noexcept { return *m_pInstance; }

	private:
		const Instance* m_pInstance;
	};
}
