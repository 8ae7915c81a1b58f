#pragma once
// The bases of the shared reference objects through which scripts and other
// long-lived holders name entities and composites: they outlive their target
// and then name nothing.

#include <cstddef>

namespace vl::event
{
	class RuntimeInstanceObject;
}

namespace vl::ecs
{
	class BaseReference
	{
	public:
		// Generated script code reads the runtime object from the start of
		// every reference object.
		static constexpr std::size_t OBJECT_OFFSET = 0;

		BaseReference& operator=(const BaseReference&) noexcept = default;
		BaseReference& operator=(BaseReference&&) noexcept = default;

		const event::RuntimeInstanceObject* GetRuntimeObject() const noexcept { return m_pRuntimeObject; }
		void SetRuntimeObject(const event::RuntimeInstanceObject* object) noexcept { m_pRuntimeObject = object; }

	protected:
		BaseReference() noexcept = default;
		BaseReference(const BaseReference&) noexcept = default;

	private:
		const event::RuntimeInstanceObject* m_pRuntimeObject = nullptr;
	};

	template <class T>
	class OwnedReference : public BaseReference
	{
	public:
		OwnedReference& operator=(const OwnedReference&) noexcept = default;
		OwnedReference& operator=(OwnedReference&&) noexcept = default;

		T* GetOwnedObject() const noexcept { return m_pOwnedObject; }
		void SetOwnedObject(T* object) noexcept { m_pOwnedObject = object; }
		bool IsValid() const noexcept { return m_pOwnedObject != nullptr; }

	protected:
		OwnedReference() noexcept = default;
		OwnedReference(const OwnedReference&) noexcept = default;

	private:
		T* m_pOwnedObject = nullptr;
	};
}
