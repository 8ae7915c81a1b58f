#pragma once
// The narrow view of a compile that accessible-object suppliers and
// instance-object accessors get: the generator to write into and a way to
// put the script's current context object on the stack. It keeps those
// suppliers, which live in every area and plug-in, independent of the
// compilation contexts. Both members are borrowed for one access.

namespace vl::event
{
	class BytecodeGenerator;
	class StaticSectionID;

	class ObjectAccessContext
	{
	public:
		// `section` is the static section of the command being compiled; null
		// when the command runs on a script object.
		ObjectAccessContext(BytecodeGenerator& generator, const StaticSectionID* section) noexcept : m_generator(generator), m_pSection(section) {}

		BytecodeGenerator& Generator() const noexcept { return m_generator; }
		const StaticSectionID* GetSection() const noexcept { return m_pSection; }
		// The section's context object for static code, else the current object's.
		void WriteLoadContext() const;

	private:
		BytecodeGenerator& m_generator;
		const StaticSectionID* m_pSection;
	};
}
