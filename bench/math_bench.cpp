// The engine's 3D math against GLM and Eigen on the same seeded inputs:
// 4x4 products, point transforms (affine and perspective), quaternion blends,
// frustum culling of boxes and the ray-box slab test. Every result is checked
// against the peers before anything is timed.
//
// Each row runs in five rounds, and each round runs the three sides in a
// rotated order, so that a change of the machine's load hits all of them; the
// summary gives per row the median time of each side and the median of the
// per-round ratios engine / faster peer.

#define GLM_FORCE_INTRINSICS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_aligned.hpp>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "engine/Math/AABB.h"
#include "engine/Math/Frustum.h"
#include "engine/Math/Matrix.h"
#include "engine/Math/Quaternion.h"
#include "engine/Math/Ray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace vl;

namespace
{
	constexpr std::size_t ProductCount = 4096;
	constexpr std::size_t ItemCount = 1000000;
	constexpr int Rounds = 5;

	using GlmMatrix = glm::aligned_mat4;
	using GlmVector4 = glm::aligned_vec4;
	using GlmQuaternion = glm::qua<float, glm::aligned_highp>;
	using EigenRowMatrix = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

	// A plane as a normal and a constant term, and a box as centre and half size,
	// in the peers' own types.
	template <class Vector3Type>
	struct PeerBox
	{
		Vector3Type center;
		Vector3Type extent;
	};
	template <class Vector3Type>
	struct PeerPlane
	{
		Vector3Type normal;
		float d;
	};
	template <class Vector3Type>
	struct PeerRay
	{
		Vector3Type origin;
		Vector3Type direction;
		Vector3Type reciprocal;
	};

	// Everything the rows work on, made once from one seed.
	struct Inputs
	{
		std::vector<math::Matrix> leftMatrices, rightMatrices;
		std::vector<GlmMatrix> glmLeft, glmRight;
		std::vector<EigenRowMatrix> eigenLeft, eigenRight;

		math::Matrix affine, perspective;
		std::vector<math::Vector3> points;
		std::vector<glm::vec3> glmPoints;
		std::vector<Eigen::Vector3f> eigenPoints;

		std::vector<math::Quaternion> quaternionsA, quaternionsB;
		std::vector<float> blendWeights;
		std::vector<GlmQuaternion> glmA, glmB;
		std::vector<Eigen::Quaternionf> eigenA, eigenB;

		math::Frustum frustum;
		std::vector<math::AABB> boxes;
		std::vector<PeerBox<glm::vec3>> glmBoxes;
		std::vector<PeerBox<Eigen::Vector3f>> eigenBoxes;
		std::vector<PeerPlane<glm::vec3>> glmPlanes;
		std::vector<PeerPlane<Eigen::Vector3f>> eigenPlanes;

		std::vector<math::AABB> rayBoxes;
		std::vector<math::Ray> rays;
		std::vector<PeerBox<glm::vec3>> glmRayBoxes;
		std::vector<PeerBox<Eigen::Vector3f>> eigenRayBoxes;
		std::vector<PeerRay<glm::vec3>> glmRays;
		std::vector<PeerRay<Eigen::Vector3f>> eigenRays;
	};

	// Results of one side, compared across the sides before timing.
	struct Outputs
	{
		std::vector<math::Matrix> products;
		std::vector<math::Vector3> points;
		std::vector<math::Quaternion> quaternions;
		std::vector<std::uint8_t> verdicts;
		std::vector<math::Vector3> hits;
	};

	GlmMatrix toGlm(const math::Matrix& m)
	{
		// GLM reads the sixteen floats column by column: it holds the transpose,
		// and its b * a is the engine's a · b.
		GlmMatrix result;
		std::memcpy(&result, m.elements, sizeof m.elements);
		return result;
	}

	EigenRowMatrix toEigen(const math::Matrix& m) { return Eigen::Map<const EigenRowMatrix>(m.elements); }

	// Eigen's column-major matrix over the same floats: the transpose, which
	// multiplies column vectors as the engine multiplies row vectors.
	Eigen::Matrix4f toEigenColumns(const math::Matrix& m) { return Eigen::Map<const Eigen::Matrix4f>(m.elements); }

	Inputs makeInputs()
	{
		Inputs in;
		std::mt19937 engine(86);
		std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
		const auto randomMatrix = [&]
		{
			math::Matrix m;
			for (float& element : m.elements)
				element = unit(engine);
			return m;
		};
		for (std::size_t i = 0; i < ProductCount; ++i)
		{
			in.leftMatrices.push_back(randomMatrix());
			in.rightMatrices.push_back(randomMatrix());
			in.glmLeft.push_back(toGlm(in.leftMatrices.back()));
			in.glmRight.push_back(toGlm(in.rightMatrices.back()));
			in.eigenLeft.push_back(toEigen(in.leftMatrices.back()));
			in.eigenRight.push_back(toEigen(in.rightMatrices.back()));
		}

		in.affine = math::matScale(1.5f, 0.5f, 2.0f) * math::matYawPitchRoll(0.3f, -0.7f, 1.1f) * math::matTranslation(4, -2, 9);
		const math::Matrix view = math::matLookAt(math::Vector3(3, 4, -20), math::Vector3(0, 0, 0), math::Vector3(0, 1, 0));
		const math::Matrix projection = math::matPerspFovLH(1.0f, 16.0f / 9.0f, 0.5f, 200.0f);
		in.perspective = view * projection;
		for (std::size_t i = 0; i < ItemCount; ++i)
		{
			const math::Vector3 p(unit(engine) * 10, unit(engine) * 10, unit(engine) * 10);
			in.points.push_back(p);
			in.glmPoints.emplace_back(p.x, p.y, p.z);
			in.eigenPoints.emplace_back(p.x, p.y, p.z);
		}

		const auto randomRotation = [&]
		{
			math::Quaternion q(unit(engine), unit(engine), unit(engine), unit(engine));
			q.Normalize();
			return q;
		};
		for (std::size_t i = 0; i < ItemCount; ++i)
		{
			const math::Quaternion a = randomRotation();
			const math::Quaternion b = randomRotation();
			in.quaternionsA.push_back(a);
			in.quaternionsB.push_back(b);
			in.blendWeights.push_back(unit(engine) * 0.5f + 0.5f);
			// The peers store x, y, z, w (GLM's and Eigen's constructors still take w
			// first): mapped component by component.
			in.glmA.push_back(GlmQuaternion(a.w, a.x, a.y, a.z));
			in.glmB.push_back(GlmQuaternion(b.w, b.x, b.y, b.z));
			in.eigenA.emplace_back(a.w, a.x, a.y, a.z);
			in.eigenB.emplace_back(b.w, b.x, b.y, b.z);
		}

		in.frustum.CalculateFrustum(in.perspective);
		for (const math::Plane& plane : in.frustum.GetPlanes())
		{
			in.glmPlanes.push_back({glm::vec3(plane.a, plane.b, plane.c), plane.d});
			in.eigenPlanes.push_back({Eigen::Vector3f(plane.a, plane.b, plane.c), plane.d});
		}
		// Boxes around the view, about half of them visible; none whose
		// furthest corner lies within 1e-4 of a plane, so that every side's
		// rounding gives the same verdict.
		while (in.boxes.size() < ItemCount)
		{
			const math::AABB box(math::Vector3(unit(engine) * 60, unit(engine) * 40, unit(engine) * 60 + 50),
								 math::Vector3(std::fabs(unit(engine)) * 3, std::fabs(unit(engine)) * 3, std::fabs(unit(engine)) * 3));
			bool close = false;
			for (const math::Plane& plane : in.frustum.GetPlanes())
			{
				const double cx = plane.a >= 0 ? double(box.center.x) + box.extent.x : double(box.center.x) - box.extent.x;
				const double cy = plane.b >= 0 ? double(box.center.y) + box.extent.y : double(box.center.y) - box.extent.y;
				const double cz = plane.c >= 0 ? double(box.center.z) + box.extent.z : double(box.center.z) - box.extent.z;
				close = close || std::fabs(plane.a * cx + plane.b * cy + plane.c * cz + plane.d) < 1e-4;
			}
			if (close)
				continue;
			in.boxes.push_back(box);
			in.glmBoxes.push_back({glm::vec3(box.center.x, box.center.y, box.center.z), glm::vec3(box.extent.x, box.extent.y, box.extent.z)});
			in.eigenBoxes.push_back({Eigen::Vector3f(box.center.x, box.center.y, box.center.z), Eigen::Vector3f(box.extent.x, box.extent.y, box.extent.z)});
		}

		// Rays from a shell around each box towards a point near it: about
		// half hit. Grazing rays (entry and exit within 1e-4, or an entry at
		// the origin) are drawn again.
		while (in.rays.size() < ItemCount)
		{
			const math::AABB box(math::Vector3(unit(engine) * 5, unit(engine) * 5, unit(engine) * 5),
								 math::Vector3(0.5f + std::fabs(unit(engine)), 0.5f + std::fabs(unit(engine)), 0.5f + std::fabs(unit(engine))));
			const math::Vector3 origin = box.center + math::Vector3(unit(engine), unit(engine), unit(engine)).Normal() * 8.0f;
			const math::Vector3 target = box.center + math::Vector3(unit(engine), unit(engine), unit(engine)) * 3.0f;
			const math::Ray ray(origin, target - origin);
			if (ray.direction.x == 0 || ray.direction.y == 0 || ray.direction.z == 0)
				continue;
			double tMin = -1e300, tMax = 1e300;
			const math::Vector3 low = box.GetMin(), high = box.GetMax();
			for (std::uint8_t k = 0; k < 3; ++k)
			{
				const double t1 = (double(low.GetByIndex(k)) - origin.GetByIndex(k)) / ray.direction.GetByIndex(k);
				const double t2 = (double(high.GetByIndex(k)) - origin.GetByIndex(k)) / ray.direction.GetByIndex(k);
				tMin = std::max(tMin, std::min(t1, t2));
				tMax = std::min(tMax, std::max(t1, t2));
			}
			if (std::fabs(tMax - tMin) < 1e-4 || std::fabs(tMax) < 1e-4)
				continue;
			in.rayBoxes.push_back(box);
			in.rays.push_back(ray);
			const auto glmVector = [](const math::Vector3& v) { return glm::vec3(v.x, v.y, v.z); };
			const auto eigenVector = [](const math::Vector3& v) { return Eigen::Vector3f(v.x, v.y, v.z); };
			in.glmRayBoxes.push_back({glmVector(box.center), glmVector(box.extent)});
			in.eigenRayBoxes.push_back({eigenVector(box.center), eigenVector(box.extent)});
			in.glmRays.push_back({glmVector(ray.origin), glmVector(ray.direction), 1.0f / glmVector(ray.direction)});
			in.eigenRays.push_back({eigenVector(ray.origin), eigenVector(ray.direction), eigenVector(ray.direction).cwiseInverse()});
		}
		return in;
	}

	const Inputs& inputs()
	{
		static const Inputs s_inputs = makeInputs();
		return s_inputs;
	}

	// The rows, one function per side; each writes its results into `out`.
	enum class Side
	{
		Engine,
		Glm,
		Eigen,
	};
	const char* const SideNames[] = {"Engine", "GLM", "Eigen"};

	void products(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		out.products.resize(ProductCount);
		switch (side)
		{
		case Side::Engine:
			for (std::size_t i = 0; i < ProductCount; ++i)
				out.products[i] = in.leftMatrices[i] * in.rightMatrices[i];
			break;
		case Side::Glm:
			for (std::size_t i = 0; i < ProductCount; ++i)
			{
				const GlmMatrix product = in.glmRight[i] * in.glmLeft[i];
				std::memcpy(out.products[i].elements, &product, sizeof(product));
			}
			break;
		case Side::Eigen:
			for (std::size_t i = 0; i < ProductCount; ++i)
			{
				EigenRowMatrix product;
				product.noalias() = in.eigenLeft[i] * in.eigenRight[i];
				std::memcpy(out.products[i].elements, product.data(), sizeof(out.products[i].elements));
			}
			break;
		}
	}

	// TransformCoord's contract in every side: the point times the matrix,
	// divided by w unless w is exactly 1. With `Contract` false the peers
	// leave the test out (no division for the affine matrix, always one for
	// the perspective one), as code that knows its matrix would; those runs
	// are for scale only.
	template <bool Perspective, bool Contract = true>
	void transforms(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		// Every side works on its own copy of the matrix.
		const math::Matrix m = Perspective ? in.perspective : in.affine;
		out.points.resize(ItemCount);
		switch (side)
		{
		case Side::Engine:
			for (std::size_t i = 0; i < ItemCount; ++i)
				out.points[i] = m.TransformCoord(in.points[i]);
			break;
		case Side::Glm:
		{
			const GlmMatrix g = toGlm(m);
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const GlmVector4 c = g * GlmVector4(in.glmPoints[i], 1.0f);
				glm::vec3 r(c);
				if (Contract ? c.w != 1.0f : Perspective)
					r /= c.w;
				out.points[i] = math::Vector3(r.x, r.y, r.z);
			}
			break;
		}
		case Side::Eigen:
		{
			const Eigen::Matrix4f e = toEigenColumns(m);
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const Eigen::Vector4f c = e * in.eigenPoints[i].homogeneous();
				Eigen::Vector3f r = c.head<3>();
				if (Contract ? c.w() != 1.0f : Perspective)
					r /= c.w();
				out.points[i] = math::Vector3(r.x(), r.y(), r.z());
			}
			break;
		}
		}
	}

	void blends(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		out.quaternions.resize(ItemCount);
		switch (side)
		{
		case Side::Engine:
			for (std::size_t i = 0; i < ItemCount; ++i)
				out.quaternions[i] = math::interpolate(in.quaternionsA[i], in.quaternionsB[i], in.blendWeights[i]);
			break;
		case Side::Glm:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const float t = in.blendWeights[i];
				const float sign = glm::dot(in.glmA[i], in.glmB[i]) < 0.0f ? -1.0f : 1.0f;
				const GlmQuaternion r = in.glmB[i] * (sign * t) + in.glmA[i] * (1.0f - t);
				out.quaternions[i] = math::Quaternion(r.w, r.x, r.y, r.z);
			}
			break;
		case Side::Eigen:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const float t = in.blendWeights[i];
				const float sign = in.eigenA[i].dot(in.eigenB[i]) < 0.0f ? -1.0f : 1.0f;
				Eigen::Quaternionf r;
				r.coeffs() = in.eigenB[i].coeffs() * (sign * t) + in.eigenA[i].coeffs() * (1.0f - t);
				out.quaternions[i] = math::Quaternion(r.w(), r.x(), r.y(), r.z());
			}
			break;
		}
	}

	// Spherical interpolation in the peers, for scale only.
	void slerps(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		out.quaternions.resize(ItemCount);
		for (std::size_t i = 0; i < ItemCount; ++i)
		{
			if (side == Side::Glm)
			{
				const GlmQuaternion r = glm::slerp(in.glmA[i], in.glmB[i], in.blendWeights[i]);
				out.quaternions[i] = math::Quaternion(r.w, r.x, r.y, r.z);
			}
			else
			{
				const Eigen::Quaternionf r = in.eigenA[i].slerp(in.blendWeights[i], in.eigenB[i]);
				out.quaternions[i] = math::Quaternion(r.w(), r.x(), r.y(), r.z());
			}
		}
	}

	void culling(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		out.verdicts.resize(ItemCount);
		switch (side)
		{
		case Side::Engine:
		{
			const auto planes = in.frustum.GetPlanes();
			for (std::size_t i = 0; i < ItemCount; ++i)
				out.verdicts[i] = std::all_of(planes.begin(), planes.end(), [&](const math::Plane& plane) { return in.boxes[i].InsidePlane(plane); });
			break;
		}
		case Side::Glm:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const PeerBox<glm::vec3>& box = in.glmBoxes[i];
				out.verdicts[i] = std::all_of(in.glmPlanes.begin(), in.glmPlanes.end(),
											  [&](const PeerPlane<glm::vec3>& plane)
											  {
												  const glm::vec3 corner =
													  glm::mix(box.center - box.extent, box.center + box.extent, glm::greaterThanEqual(plane.normal, glm::vec3(0.0f)));
												  return glm::dot(plane.normal, corner) + plane.d >= 0.0f;
											  });
			}
			break;
		case Side::Eigen:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const PeerBox<Eigen::Vector3f>& box = in.eigenBoxes[i];
				out.verdicts[i] = std::all_of(in.eigenPlanes.begin(), in.eigenPlanes.end(),
											  [&](const PeerPlane<Eigen::Vector3f>& plane)
											  {
												  const Eigen::Vector3f corner = (plane.normal.array() >= 0.0f).select(box.center + box.extent, box.center - box.extent);
												  return plane.normal.dot(corner) + plane.d >= 0.0f;
											  });
			}
			break;
		}
	}

	void slabs(Side side, Outputs& out)
	{
		const Inputs& in = inputs();
		out.verdicts.resize(ItemCount);
		out.hits.resize(ItemCount);
		switch (side)
		{
		case Side::Engine:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const std::optional<math::Vector3> hit = in.rayBoxes[i].Intersect(in.rays[i]);
				out.verdicts[i] = hit.has_value();
				if (hit)
					out.hits[i] = *hit;
			}
			break;
		case Side::Glm:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const PeerBox<glm::vec3>& box = in.glmRayBoxes[i];
				const PeerRay<glm::vec3>& ray = in.glmRays[i];
				const glm::vec3 t1 = (box.center - box.extent - ray.origin) * ray.reciprocal;
				const glm::vec3 t2 = (box.center + box.extent - ray.origin) * ray.reciprocal;
				const glm::vec3 low = glm::min(t1, t2);
				const glm::vec3 high = glm::max(t1, t2);
				const float tMin = glm::max(glm::max(low.x, low.y), low.z);
				const float tMax = glm::min(glm::min(high.x, high.y), high.z);
				const bool hit = !(tMax < 0.0f || tMin > tMax);
				out.verdicts[i] = hit;
				if (hit)
				{
					const glm::vec3 point = ray.origin + ray.direction * tMin;
					out.hits[i] = math::Vector3(point.x, point.y, point.z);
				}
			}
			break;
		case Side::Eigen:
			for (std::size_t i = 0; i < ItemCount; ++i)
			{
				const PeerBox<Eigen::Vector3f>& box = in.eigenRayBoxes[i];
				const PeerRay<Eigen::Vector3f>& ray = in.eigenRays[i];
				const Eigen::Vector3f t1 = (box.center - box.extent - ray.origin).cwiseProduct(ray.reciprocal);
				const Eigen::Vector3f t2 = (box.center + box.extent - ray.origin).cwiseProduct(ray.reciprocal);
				const float tMin = t1.cwiseMin(t2).maxCoeff();
				const float tMax = t1.cwiseMax(t2).minCoeff();
				const bool hit = !(tMax < 0.0f || tMin > tMax);
				out.verdicts[i] = hit;
				if (hit)
				{
					const Eigen::Vector3f point = ray.origin + ray.direction * tMin;
					out.hits[i] = math::Vector3(point.x(), point.y(), point.z());
				}
			}
			break;
		}
	}

	struct Row
	{
		const char* name;
		std::function<void(Side, Outputs&)> run;
		bool compared;
	};

	const std::vector<Row>& rows()
	{
		static const std::vector<Row> s_rows = {
			{"Product4x4", products, true},
			{"TransformCoordAffine", transforms<false>, true},
			{"TransformCoordPerspective", transforms<true>, true},
			{"InterpolateQuaternion", blends, true},
			{"FrustumCullBoxes", culling, true},
			{"SlabTestRays", slabs, true},
			{"SlerpForScale", slerps, false},
			{"AffineWithoutWTestForScale", transforms<false, false>, false},
			{"PerspectiveWithoutWTestForScale", transforms<true, false>, false},
		};
		return s_rows;
	}

	bool relativelyNear(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance * std::max(1.0f, std::max(std::fabs(a), std::fabs(b))); }

	bool nearVector(const math::Vector3& a, const math::Vector3& b, float tolerance)
	{
		return relativelyNear(a.x, b.x, tolerance) && relativelyNear(a.y, b.y, tolerance) && relativelyNear(a.z, b.z, tolerance);
	}

	// The peers' results against the engine's; prints the first difference.
	bool check(const char* row, const char* peer, const Outputs& engine, const Outputs& other)
	{
		for (std::size_t i = 0; i < engine.products.size(); ++i)
			for (int k = 0; k < 16; ++k)
				if (!(std::fabs(engine.products[i].elements[k] - other.products[i].elements[k]) <= 1e-5f))
					return std::printf("%s: %s differs at product %zu element %d\n", row, peer, i, k), false;
		for (std::size_t i = 0; i < engine.points.size(); ++i)
			if (!nearVector(engine.points[i], other.points[i], 1e-5f))
				return std::printf("%s: %s differs at point %zu\n", row, peer, i), false;
		for (std::size_t i = 0; i < engine.quaternions.size(); ++i)
		{
			const math::Quaternion& a = engine.quaternions[i];
			const math::Quaternion& b = other.quaternions[i];
			if (!(std::fabs(a.w - b.w) <= 1e-6f && std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f))
				return std::printf("%s: %s differs at quaternion %zu\n", row, peer, i), false;
		}
		for (std::size_t i = 0; i < engine.verdicts.size(); ++i)
		{
			if (engine.verdicts[i] != other.verdicts[i])
				return std::printf("%s: %s gives another verdict for item %zu\n", row, peer, i), false;
			const math::Vector3 offset = engine.hits.empty() ? math::Vector3() : (engine.hits[i] - other.hits[i]).Abs();
			if (engine.verdicts[i] && !(offset.x <= 1e-5f && offset.y <= 1e-5f && offset.z <= 1e-5f))
				return std::printf("%s: %s differs at hit %zu\n", row, peer, i), false;
		}
		return true;
	}

	bool checkAll()
	{
		bool equal = true;
		for (const Row& row : rows())
		{
			if (!row.compared)
				continue;
			Outputs engine, glmSide, eigenSide;
			row.run(Side::Engine, engine);
			row.run(Side::Glm, glmSide);
			row.run(Side::Eigen, eigenSide);
			equal = check(row.name, "GLM", engine, glmSide) && equal;
			equal = check(row.name, "Eigen", engine, eigenSide) && equal;
			if (!engine.verdicts.empty())
				std::printf("%s: %zu of %zu true\n", row.name, static_cast<std::size_t>(std::count(engine.verdicts.begin(), engine.verdicts.end(), 1)),
							engine.verdicts.size());
		}
		return equal;
	}

	// Keeps the processor time per iteration of every run, by name: on a
	// shared machine it leaves out the time the process waits for a core.
	class CollectingReporter : public benchmark::ConsoleReporter
	{
	public:
		void ReportRuns(const std::vector<Run>& reports) override
		{
			for (const Run& run : reports)
				if (!run.error_occurred)
					m_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
			ConsoleReporter::ReportRuns(reports);
		}

		const std::map<std::string, double>& GetTimes() const { return m_times; }

	private:
		std::map<std::string, double> m_times;
	};

	std::string runName(const Row& row, int round, Side side) { return std::string(row.name) + "/round:" + std::to_string(round) + "/" + SideNames[int(side)]; }

	void registerRuns()
	{
		for (int round = 1; round <= Rounds; ++round)
			for (const Row& row : rows())
				for (int k = 0; k < 3; ++k)
				{
					const Side side = static_cast<Side>((k + round) % 3);
					if (!row.compared && side == Side::Engine)
						continue;
					benchmark::RegisterBenchmark(runName(row, round, side).c_str(),
												 [&row, side](benchmark::State& state)
												 {
													 Outputs out;
													 for (auto _ : state)
													 {
														 row.run(side, out);
														 benchmark::ClobberMemory();
													 }
												 })
						->Unit(benchmark::kMicrosecond)
						->MinTime(0.5);
				}
	}

	double median(std::vector<double> values)
	{
		std::sort(values.begin(), values.end());
		const std::size_t n = values.size();
		return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
	}

	void printSummary(const std::map<std::string, double>& times)
	{
		std::printf("\n%-26s %12s %12s %12s %14s  per-round ratios\n", "row (median CPU us)", "Engine", "GLM", "Eigen", "ratio (median)");
		for (const Row& row : rows())
		{
			std::vector<double> sideTimes[3];
			std::vector<double> ratios;
			for (int round = 1; round <= Rounds; ++round)
			{
				double roundTimes[3] = {-1, -1, -1};
				for (int s = 0; s < 3; ++s)
				{
					const auto found = times.find(runName(row, round, static_cast<Side>(s)));
					if (found != times.end())
					{
						roundTimes[s] = found->second;
						sideTimes[s].push_back(found->second);
					}
				}
				if (row.compared && roundTimes[0] > 0 && roundTimes[1] > 0 && roundTimes[2] > 0)
					ratios.push_back(roundTimes[0] / std::min(roundTimes[1], roundTimes[2]));
			}
			std::printf("%-32s", row.name);
			for (const std::vector<double>& values : sideTimes)
				values.empty() ? std::printf(" %12s", "-") : std::printf(" %12.1f", median(values));
			if (ratios.empty())
				std::printf(" %14s\n", "-");
			else
			{
				std::printf(" %14.3f ", median(ratios));
				for (double ratio : ratios)
					std::printf(" %.3f", ratio);
				std::printf("\n");
			}
		}
	}
}

int main(int argc, char** argv)
{
	// Listing the benchmarks needs no inputs.
	const bool listing = std::any_of(argv + 1, argv + argc, [](const char* argument) { return std::strncmp(argument, "--benchmark_list_tests", 22) == 0; });
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	if (!listing && !checkAll())
	{
		std::printf("The sides do not compute the same results; nothing was timed.\n");
		return 1;
	}
	registerRuns();
	CollectingReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	printSummary(reporter.GetTimes());
	benchmark::Shutdown();
	return 0;
}
