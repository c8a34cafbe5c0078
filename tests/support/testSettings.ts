// Settings of the test run (which database engine, a shared PostgreSQL server). They are named
// ZORV_TEST_*; the MIRELLE_TEST_* names they had are still read when the new one is unset.
export function testSetting(name: "TEST_DATABASE" | "TEST_DATABASE_NAME" | "TEST_PG"): string | undefined {
  return process.env[`ZORV_${name}`] ?? process.env[`MIRELLE_${name}`];
}

/** True when the service suites run on PostgreSQL (ZORV_TEST_DATABASE=postgresql). */
export const onPostgres = (): boolean => testSetting("TEST_DATABASE") === "postgresql";
