// Placeholder until the Main page root lands.
export function MainRoot() {
  return <div>Mirelle</div>;
}
